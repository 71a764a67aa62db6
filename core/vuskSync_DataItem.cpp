#include "core/vuskSync_DataItem.h"

#include "base/StdModulText.h"

namespace {

// The raw value of the first entry with that key, as GetPropertyValue finds it: entries end at a "|" that
// follows an even number of backslashes, the key ends at the entry's first "=". Null when there is none.
QByteArrayView rawValue(QByteArrayView record, QByteArrayView key)
{
    qsizetype pos = 0;
    while (pos < record.size()) {
        qsizetype end = pos;
        qsizetype backslashes = 0;
        while (end < record.size() && !(record[end] == '|' && backslashes % 2 == 0)) {
            backslashes = record[end] == '\\' ? backslashes + 1 : 0;
            ++end;
        }
        const QByteArrayView entry = record.sliced(pos, end - pos);
        const qsizetype eq = entry.indexOf('=');
        const QByteArrayView entryKey = eq < 0 ? entry : entry.first(eq);
        if (entryKey == key)
            return eq < 0 ? QByteArrayView("") : entry.sliced(eq + 1);
        pos = end + 1;
    }
    return {};
}

} // namespace

vuskSync_DataItem::vuskSync_DataItem(const QString& data)
    : m_bytes(std::make_shared<const QByteArray>(data.toUtf8()))
    , m_offset(0)
    , m_length(m_bytes->size())
{}

vuskSync_DataItem::vuskSync_DataItem(std::shared_ptr<const QByteArray> document, qsizetype offset, qsizetype length)
    : m_bytes(std::move(document))
    , m_offset(offset)
    , m_length(length)
{}

QByteArrayView vuskSync_DataItem::utf8() const
{
    if (!m_bytes)
        return QByteArrayView("");
    return QByteArrayView(*m_bytes).sliced(m_offset, m_length);
}

QString vuskSync_DataItem::Data() const
{
    return QString::fromUtf8(utf8());
}

void vuskSync_DataItem::SetItemValue(const QString& key, const QString& value)
{
    QString data = Data();
    StdModul::SetPropertyValue(data, key, value);
    m_bytes = std::make_shared<const QByteArray>(data.toUtf8());
    m_offset = 0;
    m_length = m_bytes->size();
}

QString vuskSync_DataItem::GetItemValue(const QString& key) const
{
    const QByteArrayView raw = rawValue(utf8(), key.toUtf8());
    if (raw.isEmpty())
        return QString();
    return StdModul::UnescapeText(QString::fromUtf8(raw));
}
