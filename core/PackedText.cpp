/*
 * Stores a short text in 24 bytes and a tag, and rebuilds it from them. Setting tries the GUID
 * form, then four-bit symbols, and otherwise puts the address of a QString into the store; reading
 * goes by the mode in the tag. Both directions use one set of tables built at compile time.
 * Assignment calls reset before it stores anything new, because reset releases an owned block and
 * leaves the null state that set and the pack functions start from.
 */
#include "core/PackedText.h"

#include <array>
#include <cstring>

namespace {

// The symbols of Nibbles mode; 15 stands for the three characters "UTC".
constexpr char16_t kSymbols[15] = {
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u'|', u'.', u':', u' ', u'-'};
constexpr quint8 kUtc = 15;

// Per ASCII character: its Nibbles symbol (-1: none; "U" starts "UTC"), its hex value (-1: none) and whether it
// is an upper-case (1) or lower-case (2) hex letter.
struct Tables
{
    qint8 symbol[128];
    qint8 hex[128];
    quint8 hexCase[128];
    // Per byte: the two characters its two symbols or its two hex digits stand for, as one 32-bit unit.
    char16_t pair[256][2];
    char16_t hexPair[2][256][2];
};

constexpr Tables makeTables()
{
    // Zeroed first, so hexCase stays 0 for digits: they count as neither case.
    Tables t{};
    for (int c = 0; c < 128; ++c) {
        t.symbol[c] = -1;
        t.hex[c] = -1;
    }
    for (int i = 0; i < 15; ++i)
        t.symbol[kSymbols[i]] = qint8(i);
    for (int c = '0'; c <= '9'; ++c)
        t.hex[c] = qint8(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) {
        t.hex[c] = qint8(c - 'A' + 10);
        t.hexCase[c] = 1;
        t.hex[c + 32] = qint8(c - 'A' + 10);
        t.hexCase[c + 32] = 2;
    }
    const char upper[] = "0123456789ABCDEF";
    const char lower[] = "0123456789abcdef";
    for (int b = 0; b < 256; ++b) {
        // For symbol 15 the "U" is only a filler: view never copies a pair that contains it, but
        // spells out "UTC".
        t.pair[b][0] = (b >> 4) < 15 ? kSymbols[b >> 4] : u'U';
        t.pair[b][1] = (b & 15) < 15 ? kSymbols[b & 15] : u'U';
        t.hexPair[0][b][0] = char16_t(upper[b >> 4]);
        t.hexPair[0][b][1] = char16_t(upper[b & 15]);
        t.hexPair[1][b][0] = char16_t(lower[b >> 4]);
        t.hexPair[1][b][1] = char16_t(lower[b & 15]);
    }
    return t;
}

constexpr Tables kTables = makeTables();

// Where the two hex digits of each byte stand in "{8-4-4-4-12}".
constexpr quint8 kGuidAt[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};

// Texts that many items hold and no packing takes, a new item's version and a scanned folder's ID: one block
// each for all of them.
const std::array<QString, 2>& commonTexts()
{
    // Built once and never moved, so the addresses can be stored in objects and recognised later
    // by isCommon.
    static const std::array<QString, 2> texts{QStringLiteral("?"), QStringLiteral("scan")};
    return texts;
}

bool isCommon(const QString* text)
{
    // Compares addresses, not characters: the question is whether the block is shared and must not
    // be deleted.
    for (const QString& common : commonTexts()) {
        if (text == &common)
            return true;
    }
    return false;
}

} // namespace

// Neither frees what the store held nor sets the tag: the caller must do both.
void PackedText::hold(const QString& text)
{
    const QString* held = nullptr;
    for (const QString& common : commonTexts()) {
        if (common == text)
            held = &common;
    }
    if (!held)
        held = new QString(text);
    std::memcpy(m_store, &held, sizeof held);
}

PackedText::PackedText(const PackedText& other)
    : m_tag(other.m_tag)
{
    // Copying the address alone would make two objects delete the same block.
    if (other.mode() == Text)
        hold(other.text());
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
    // A packed object owns no QString, so text cannot be its own and is still there after the
    // reset.
    if (mode() != Text) {
        reset();
        set(text);
        return *this;
    }
    // The text may be this object's own.
    const QString copy = text;
    reset();
    set(copy);
    return *this;
}

void PackedText::reset()
{
    if (mode() == Text && !isCommon(held()))
        delete held();
    // Zero bytes with tag 0 mean Nibbles with no symbols, which reads back as null.
    std::memset(m_store, 0, Capacity);
    m_tag = Nibbles;
}

void PackedText::set(const QString& value)
{
    if (value.isNull())
        return; // Nibbles of length 0: null
    // An empty text that is not null must skip the packing: with no symbols it would read back as
    // null.
    if (!value.isEmpty() && (packGuid(value) || packNibbles(value)))
        return;
    hold(value);
    m_tag = quint8(Text << 6);
}

bool PackedText::packGuid(const QString& value)
{
    // 32 hex digits, four dashes and two braces.
    if (value.size() != 38)
        return false;
    const char16_t* const text = reinterpret_cast<const char16_t*>(value.constData());
    if (text[0] != u'{' || text[37] != u'}' || text[9] != u'-' || text[14] != u'-' || text[19] != u'-' ||
        text[24] != u'-')
        return false;
    quint8 cases = 0;
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i) {
        const char16_t high = text[kGuidAt[i]];
        const char16_t low = text[kGuidAt[i] + 1];
        // The tables have 128 entries; the OR reaches 128 as soon as either character does, so one
        // test guards both indexes.
        if ((high | low) >= 128)
            return false;
        const int h = kTables.hex[high];
        const int l = kTables.hex[low];
        if ((h | l) < 0)
            return false;
        // Bit 1 records an upper-case letter, bit 2 a lower-case one; 3 means that both occurred.
        cases |= kTables.hexCase[high] | kTables.hexCase[low];
        bytes[i] = quint8((h << 4) | l);
    }
    // A GUID spelt in both cases is kept as text.
    if (cases == 3)
        return false;
    std::memcpy(m_store, bytes, sizeof bytes);
    // A GUID of digits alone has cases 0 and is tagged upper: either table spells it the same.
    m_tag = quint8((cases == 2 ? GuidLower : GuidUpper) << 6);
    return true;
}

bool PackedText::packNibbles(const QString& value)
{
    const char16_t* const text = reinterpret_cast<const char16_t*>(value.constData());
    const qsizetype size = value.size();
    unsigned char bytes[Capacity] = {};
    unsigned n = 0;
    // i counts characters and n symbols: "UTC" moves i by three but n by one.
    for (qsizetype i = 0; i < size; ++n) {
        // A 49th symbol has no room. The largest count, 48, still fits the six bits below the
        // mode.
        if (n == Capacity * 2)
            return false;
        const char16_t c = text[i];
        int symbol = c < 128 ? kTables.symbol[c] : -1;
        if (symbol >= 0) {
            ++i;
        } else if (c == u'U' && i + 2 < size && text[i + 1] == u'T' && text[i + 2] == u'C') {
            symbol = kUtc;
            i += 3;
        } else {
            return false;
        }
        // The first symbol of a pair goes into the high half: "12" becomes 0x12. A lone last "5"
        // becomes 0x50, and only the count tells that no "0" follows it.
        bytes[n >> 1] |= quint8((n & 1) == 0 ? symbol << 4 : symbol);
    }
    // Written only once the whole text has packed, so a refusal leaves the object as it was.
    std::memcpy(m_store, bytes, Capacity);
    m_tag = quint8((Nibbles << 6) | n);
    return true;
}

QString PackedText::toString() const
{
    if (mode() == Text)
        return text();
    Buffer buffer;
    const QStringView packed = view(buffer);
    return packed.isNull() ? QString() : packed.toString();
}

QStringView PackedText::view(Buffer& out) const
{
    switch (mode()) {
    case Text:
        return text();
    case GuidUpper:
    case GuidLower: {
        const auto& pairs = kTables.hexPair[mode() == GuidUpper ? 0 : 1];
        out[0] = u'{';
        out[9] = out[14] = out[19] = out[24] = u'-';
        out[37] = u'}';
        for (int i = 0; i < 16; ++i)
            std::memcpy(out + kGuidAt[i], pairs[m_store[i]], sizeof pairs[0]);
        return QStringView(out, 38);
    }
    case Nibbles:
        break;
    }
    const int n = count();
    if (n == 0)
        return QStringView();
    qsizetype length = 0;
    for (int i = 0; i < n; i += 2) {
        const quint8 byte = m_store[i / 2];
        // An unused low half is 0, never 15, so it cannot be taken for "UTC".
        if ((byte >> 4) != kUtc && (byte & 0x0F) != kUtc) {
            std::memcpy(out + length, kTables.pair[byte], sizeof kTables.pair[0]);
            // Two characters are copied even for a lone last symbol; length then leaves the second
            // one out of the view.
            length += i + 1 < n ? 2 : 1;
            continue;
        }
        // Spells the byte out symbol by symbol: 0x1F with a count of 2 gives "1UTC", four
        // characters from two symbols.
        for (int j = i; j < i + 2 && j < n; ++j) {
            const quint8 symbol = j % 2 == 0 ? byte >> 4 : byte & 0x0F;
            if (symbol == kUtc) {
                out[length++] = u'U';
                out[length++] = u'T';
                out[length++] = u'C';
            } else {
                out[length++] = kSymbols[symbol];
            }
        }
    }
    return QStringView(out, length);
}

bool PackedText::isEmpty() const
{
    switch (mode()) {
    case Text:
        // Text mode also holds the empty text that is not null.
        return text().isEmpty();
    case Nibbles:
        return count() == 0;
    // The GUID modes stand for 38 characters, whatever the bytes.
    default:
        return false;
    }
}
