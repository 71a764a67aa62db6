#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <initializer_list>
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
    // Several fields in one walk over the line: each value becomes what GetItemValue gives for its key. The keys
    // are ASCII names without "=", as the format's field names are.
    struct Field
    {
        QLatin1StringView key;
        QString* value;
    };
    void GetItemValues(std::initializer_list<Field> fields) const;
    // The same as the bytes written in the line (escapes and all; null when the field is absent), for a caller
    // that needs some of the values only sometimes; RawValue turns them into what GetItemValue gives.
    struct RawField
    {
        QLatin1StringView key;
        QByteArrayView* raw;
    };
    void GetRawValues(std::initializer_list<RawField> fields) const;
    static QString RawValue(QByteArrayView raw);
    // The whole line.
    QString Data() const;
    QByteArrayView utf8() const;
    bool isEmpty() const { return m_length == 0; }
    // For a record that is complete (an upload's new one): a short line that no one else holds moves into a block
    // shared with other such lines, so it no longer costs a block of its own with its bookkeeping. A later change
    // gives the record a block of its own again.
    void Pack();

private:
    void rawValues(const RawField* fields, qsizetype count) const;

    void own(QByteArrayView line);

    // The line's bytes start at m_bytes + m_offset: a record of a document shares the document's bytes, one
    // made or changed here holds its line in one block together with the count of its users.
    std::shared_ptr<const char[]> m_bytes;
    qsizetype m_offset = 0;
    qsizetype m_length = 0;
};

using vuskSync_DataItemPtr = std::shared_ptr<vuskSync_DataItem>;
