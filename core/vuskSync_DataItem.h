#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

// One index record: a single line of "key=value" entries joined by "|".
//
// The line is held as UTF-8 bytes. A record read with its document is a piece of the document's bytes,
// which all its records share; a record made or changed here holds bytes of its own. An index of 100,000
// files then takes about its file's size in memory instead of twice that in UTF-16 and a block per record.
// "|", "=" and "\" are single bytes that never occur inside a multi-byte character, so fields are found in
// the bytes as they would be in the text.
class vuskSync_DataItem
{
public:
    vuskSync_DataItem() = default;
    explicit vuskSync_DataItem(const QString& data);
    // The line of length bytes at offset in a document's UTF-8 bytes.
    vuskSync_DataItem(std::shared_ptr<const QByteArray> document, qsizetype offset, qsizetype length);

    // Sets the field in place, appends it when new, removes it when the value is empty.
    void SetItemValue(const QString& key, const QString& value);
    // The unescaped value; "" when the field is absent.
    QString GetItemValue(const QString& key) const;
    // The values of several ASCII keys (without "=") from one walk of the line, as GetItemValue gives each.
    void GetItemValues(const QLatin1StringView* keys, QString* values, qsizetype count) const;
    // The whole line.
    QString Data() const;
    QByteArrayView utf8() const;

private:
    std::shared_ptr<const QByteArray> m_bytes;
    qsizetype m_offset = 0;
    qsizetype m_length = 0;
};

using vuskSync_DataItemPtr = std::shared_ptr<vuskSync_DataItem>;
