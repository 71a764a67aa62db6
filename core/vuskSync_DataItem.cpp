#include "core/vuskSync_DataItem.h"

#include "base/StdModulText.h"
#include "base/TextFile.h"

#include <QVarLengthArray>

#include <cstring>

namespace {

// The end of the entry that starts at pos: the first "|" after it that follows an even number of backslashes
// (counted within the entry), or the record's end.
qsizetype entryEnd(QByteArrayView record, qsizetype pos)
{
    const char* const data = record.data();
    for (qsizetype from = pos; from < record.size();) {
        const auto* bar = static_cast<const char*>(std::memchr(data + from, '|', size_t(record.size() - from)));
        if (!bar)
            break;
        const qsizetype at = bar - data;
        qsizetype backslashes = 0;
        for (qsizetype i = at - 1; i >= pos && data[i] == '\\'; --i)
            ++backslashes;
        if (backslashes % 2 == 0)
            return at;
        from = at + 1;
    }
    return record.size();
}

// Calls f(key, rawValue) for each entry of a record, as StdModul's record functions walk it: entries end at a
// "|" that follows an even number of backslashes, the key ends at the entry's first "=". f returns false to stop.
template <typename F>
void forEachEntry(QByteArrayView record, F f)
{
    qsizetype pos = 0;
    while (pos < record.size()) {
        const qsizetype end = entryEnd(record, pos);
        const QByteArrayView entry = record.sliced(pos, end - pos);
        pos = end + 1;
        const qsizetype eq = entry.indexOf('=');
        if (!f(eq < 0 ? entry : entry.first(eq), eq < 0 ? QByteArrayView() : entry.sliced(eq + 1)))
            return;
    }
}

// Keys are ASCII names; compared without making the key's UTF-8 bytes.
bool sameKey(QByteArrayView entryKey, const QString& key)
{
    if (entryKey.size() != key.size())
        return QtPrivate::isAscii(QStringView(key)) ? false : entryKey == key.toUtf8();
    for (qsizetype i = 0; i < entryKey.size(); ++i) {
        if (static_cast<unsigned char>(entryKey[i]) != key.at(i).unicode())
            return QtPrivate::isAscii(QStringView(key)) ? false : entryKey == key.toUtf8();
    }
    return true;
}

// True when the entry starts with the ASCII key followed by "=" or the entry's end: the entry's key is the key.
bool startsWithKey(QByteArrayView entry, QLatin1StringView key)
{
    return entry.size() >= key.size() && std::memcmp(entry.data(), key.data(), size_t(key.size())) == 0 &&
           (entry.size() == key.size() || entry[key.size()] == '=');
}

// The raw value of the first entry with that key, as GetPropertyValue finds it. Null when there is none.
QByteArrayView rawValue(QByteArrayView record, const QString& key)
{
    // The usual keys are short ASCII names without "=": each entry is then checked at its start only.
    char latin1[32];
    if (key.size() <= qsizetype(sizeof latin1) && QtPrivate::isAscii(QStringView(key)) && !key.contains(u'=')) {
        for (qsizetype i = 0; i < key.size(); ++i)
            latin1[i] = char(key.at(i).unicode());
        const QLatin1StringView asciiKey(latin1, key.size());
        for (qsizetype pos = 0; pos < record.size();) {
            const qsizetype end = entryEnd(record, pos);
            const QByteArrayView entry = record.sliced(pos, end - pos);
            if (startsWithKey(entry, asciiKey))
                return entry.size() == key.size() ? QByteArrayView("") : entry.sliced(key.size() + 1);
            pos = end + 1;
        }
        return QByteArrayView();
    }
    QByteArrayView found;
    bool any = false;
    forEachEntry(record, [&](QByteArrayView entryKey, QByteArrayView value) {
        if (!sameKey(entryKey, key))
            return true;
        found = value.isNull() ? QByteArrayView("") : value;
        any = true;
        return false;
    });
    return any ? found : QByteArrayView();
}

// A raw value as GetItemValue answers it.
QString valueOf(QByteArrayView raw)
{
    if (raw.isEmpty())
        return QString();
    if (!raw.contains('\\'))
        return TextFile::fromUtf8(raw);
    return StdModul::UnescapeText(TextFile::fromUtf8(raw));
}

// The block that packed lines fill (one per thread: a line is written into it before anyone else sees it, and
// never changes after): lines are put one after the other, a new block starts where the next does not fit.
constexpr qsizetype kPackBlock = 64 * 1024;
constexpr qsizetype kPackLongest = 1024;
struct PackBlock
{
    std::shared_ptr<char[]> bytes;
    qsizetype used = kPackBlock;
};
thread_local PackBlock t_packBlock;

// True when the bytes end in an odd number of backslashes.
bool endsInLoneBackslash(QByteArrayView bytes)
{
    qsizetype backslashes = 0;
    for (qsizetype i = bytes.size() - 1; i >= 0 && bytes[i] == '\\'; --i)
        ++backslashes;
    return backslashes % 2 == 1;
}

} // namespace

vuskSync_DataItem::vuskSync_DataItem(const QString& data)
{
    own(data.toUtf8());
}

vuskSync_DataItem::vuskSync_DataItem(std::shared_ptr<const QByteArray> document, qsizetype offset, qsizetype length)
    : m_offset(offset)
    , m_length(length)
{
    // Points into the document's bytes and keeps the document.
    const char* const bytes = document->constData();
    m_bytes = std::shared_ptr<const char[]>(std::move(document), bytes);
}

void vuskSync_DataItem::own(QByteArrayView line)
{
    auto bytes = std::make_shared_for_overwrite<char[]>(size_t(qMax<qsizetype>(line.size(), 1)));
    if (!line.isEmpty())
        std::memcpy(bytes.get(), line.data(), size_t(line.size()));
    m_bytes = std::move(bytes);
    m_offset = 0;
    m_length = line.size();
}

void vuskSync_DataItem::Pack()
{
    if (m_length == 0 || m_length > kPackLongest || m_bytes.use_count() != 1)
        return;
    PackBlock& block = t_packBlock;
    if (block.used + m_length > kPackBlock) {
        block.bytes = std::make_shared_for_overwrite<char[]>(size_t(kPackBlock));
        block.used = 0;
    }
    std::memcpy(block.bytes.get() + block.used, m_bytes.get() + m_offset, size_t(m_length));
    m_bytes = block.bytes;
    m_offset = block.used;
    block.used += m_length;
}

QByteArrayView vuskSync_DataItem::utf8() const
{
    if (!m_bytes)
        return QByteArrayView("");
    return QByteArrayView(m_bytes.get() + m_offset, m_length);
}

QString vuskSync_DataItem::Data() const
{
    return QString::fromUtf8(utf8());
}

void vuskSync_DataItem::SetItemValue(const QString& key, const QString& value)
{
    const QByteArrayView record = utf8();
    if (!record.isValidUtf8()) {
        // As text, which reads invalid bytes as replacement characters.
        QString data = Data();
        StdModul::SetPropertyValue(data, key, value);
        own(data.toUtf8());
        return;
    }
    // StdModul::SetPropertyValue on the bytes, into a line of exactly the size it needs.
    const QByteArray escaped = StdModul::EscapeText(value).toUtf8();
    const QByteArray keyUtf8 = key.toUtf8();
    QByteArray line;
    line.reserve(record.size() + keyUtf8.size() + escaped.size() + 2);
    bool found = false;
    const auto append = [&line](QByteArrayView entryKey, QByteArrayView rawValue) {
        if (!line.isEmpty())
            line.append('|');
        line.append(entryKey).append('=').append(rawValue);
        // A value read as the last entry may end in a lone backslash (it reads as a backslash); doubled, it
        // reads the same and no longer escapes the separator written after it.
        if (endsInLoneBackslash(rawValue))
            line.append('\\');
    };
    forEachEntry(record, [&](QByteArrayView entryKey, QByteArrayView rawValue) {
        if (entryKey == QByteArrayView(keyUtf8)) {
            rawValue = escaped;
            found = true;
        }
        if (!rawValue.isEmpty())
            append(entryKey, rawValue);
        return true;
    });
    if (!found && !escaped.isEmpty())
        append(keyUtf8, escaped);
    own(line);
}

QString vuskSync_DataItem::GetItemValue(const QString& key) const
{
    return valueOf(rawValue(utf8(), key));
}

void vuskSync_DataItem::GetItemValues(std::initializer_list<Field> fields) const
{
    // On the stack for the usual few fields; more only cost an allocation, never an overrun.
    QVarLengthArray<QByteArrayView, 8> raw(qsizetype(fields.size()));
    QVarLengthArray<RawField, 8> rawFields;
    qsizetype n = 0;
    for (const Field& field : fields)
        rawFields.append({field.key, &raw[n++]});
    rawValues(rawFields.constData(), rawFields.size());
    n = 0;
    for (const Field& field : fields)
        *field.value = valueOf(raw[n++]);
}

void vuskSync_DataItem::GetRawValues(std::initializer_list<RawField> fields) const
{
    rawValues(fields.begin(), qsizetype(fields.size()));
}

QString vuskSync_DataItem::RawValue(QByteArrayView raw)
{
    return valueOf(raw);
}

void vuskSync_DataItem::rawValues(const RawField* fields, qsizetype count) const
{
    for (qsizetype i = 0; i < count; ++i)
        *fields[i].raw = QByteArrayView();
    qsizetype left = count;
    const QByteArrayView record = utf8();
    for (qsizetype pos = 0; pos < record.size() && left > 0;) {
        const qsizetype end = entryEnd(record, pos);
        const QByteArrayView entry = record.sliced(pos, end - pos);
        for (qsizetype i = 0; i < count; ++i) {
            const RawField& field = fields[i];
            if (field.raw->isNull() && startsWithKey(entry, field.key)) {
                // A key without "=" reads as an empty value, which must still count as found.
                *field.raw =
                    entry.size() == field.key.size() ? QByteArrayView("", 0) : entry.sliced(field.key.size() + 1);
                --left;
            }
        }
        pos = end + 1;
    }
}
