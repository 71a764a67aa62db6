#include "core/PackedText.h"

#include <cstring>

namespace {

// The symbols of Nibbles mode; 15 stands for the three characters "UTC".
constexpr char16_t kSymbols[15] = {
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u'|', u'.', u':', u' ', u'-'};
constexpr quint8 kUtc = 15;

int symbolOf(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    for (int i = 10; i < 15; ++i) {
        if (kSymbols[i] == c)
            return i;
    }
    return -1;
}

int hexValue(char16_t c, bool& upper, bool& lower)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F') {
        upper = true;
        return c - u'A' + 10;
    }
    if (c >= u'a' && c <= u'f') {
        lower = true;
        return c - u'a' + 10;
    }
    return -1;
}

// Where the dashes of a GUID text stand.
bool isDash(qsizetype i)
{
    return i == 9 || i == 14 || i == 19 || i == 24;
}

} // namespace

PackedText::PackedText(const PackedText& other)
    : m_tag(other.m_tag)
{
    if (other.mode() == Text)
        new (m_store) QString(other.text());
    else
        std::memcpy(m_store, other.m_store, Capacity);
}

PackedText& PackedText::operator=(const PackedText& other)
{
    if (this == &other)
        return *this;
    if (other.mode() == Text) {
        const QString copy = other.text();
        *this = copy;
        return *this;
    }
    reset();
    std::memcpy(m_store, other.m_store, Capacity);
    m_tag = other.m_tag;
    return *this;
}

PackedText& PackedText::operator=(const QString& text)
{
    // The text may be this object's own.
    const QString copy = text;
    reset();
    set(copy);
    return *this;
}

void PackedText::reset()
{
    if (mode() == Text)
        text().~QString();
    std::memset(m_store, 0, Capacity);
    m_tag = Nibbles;
}

void PackedText::set(const QString& value)
{
    if (value.isNull())
        return; // Nibbles of length 0: null
    if (!value.isEmpty() && (packGuid(value) || packNibbles(value)))
        return;
    new (m_store) QString(value);
    m_tag = quint8(Text << 6);
}

bool PackedText::packGuid(const QString& value)
{
    if (value.size() != 38 || value.front() != u'{' || value.back() != u'}')
        return false;
    bool upper = false;
    bool lower = false;
    unsigned char bytes[16];
    int nibble = 0;
    for (qsizetype i = 1; i < 37; ++i) {
        const char16_t c = value.at(i).unicode();
        if (isDash(i)) {
            if (c != u'-')
                return false;
            continue;
        }
        const int v = hexValue(c, upper, lower);
        if (v < 0)
            return false;
        if (nibble % 2 == 0)
            bytes[nibble / 2] = quint8(v << 4);
        else
            bytes[nibble / 2] |= quint8(v);
        ++nibble;
    }
    // A GUID spelt in both cases is kept as text.
    if (upper && lower)
        return false;
    std::memcpy(m_store, bytes, sizeof bytes);
    m_tag = quint8((lower ? GuidLower : GuidUpper) << 6);
    return true;
}

bool PackedText::packNibbles(const QString& value)
{
    unsigned char bytes[Capacity] = {};
    int n = 0;
    for (qsizetype i = 0; i < value.size(); ++n) {
        if (n == Capacity * 2)
            return false;
        const char16_t c = value.at(i).unicode();
        int symbol = symbolOf(c);
        if (symbol >= 0) {
            ++i;
        } else if (c == u'U' && QStringView(value).sliced(i).startsWith(u"UTC")) {
            symbol = kUtc;
            i += 3;
        } else {
            return false;
        }
        bytes[n / 2] |= quint8(n % 2 == 0 ? symbol << 4 : symbol);
    }
    std::memcpy(m_store, bytes, Capacity);
    m_tag = quint8((Nibbles << 6) | n);
    return true;
}

QString PackedText::toString() const
{
    switch (mode()) {
    case Text:
        return text();
    case GuidUpper:
    case GuidLower: {
        const char* const digits = mode() == GuidUpper ? "0123456789ABCDEF" : "0123456789abcdef";
        QString out(38, Qt::Uninitialized);
        QChar* d = out.data();
        d[0] = u'{';
        d[37] = u'}';
        int nibble = 0;
        for (qsizetype i = 1; i < 37; ++i) {
            if (isDash(i)) {
                d[i] = u'-';
                continue;
            }
            const quint8 byte = m_store[nibble / 2];
            d[i] = QLatin1Char(digits[nibble % 2 == 0 ? byte >> 4 : byte & 0x0F]);
            ++nibble;
        }
        return out;
    }
    case Nibbles:
        break;
    }
    const int n = count();
    if (n == 0)
        return QString();
    const auto symbolAt = [this](int i) {
        const quint8 byte = m_store[i / 2];
        return quint8(i % 2 == 0 ? byte >> 4 : byte & 0x0F);
    };
    qsizetype length = n;
    for (int i = 0; i < n; ++i) {
        if (symbolAt(i) == kUtc)
            length += 2;
    }
    QString out(length, Qt::Uninitialized);
    QChar* d = out.data();
    for (int i = 0; i < n; ++i) {
        const quint8 symbol = symbolAt(i);
        if (symbol == kUtc) {
            *d++ = u'U';
            *d++ = u'T';
            *d++ = u'C';
        } else {
            *d++ = QChar(kSymbols[symbol]);
        }
    }
    return out;
}

bool PackedText::isEmpty() const
{
    switch (mode()) {
    case Text:
        return text().isEmpty();
    case Nibbles:
        return count() == 0;
    default:
        return false;
    }
}
