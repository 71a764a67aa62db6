#pragma once

#include <QString>

#include <memory>

// One index record: a single line of "key=value" entries joined by "|".
class vuskSync_DataItem
{
public:
    vuskSync_DataItem() = default;
    explicit vuskSync_DataItem(const QString& data)
        : Data(data)
    {}

    // Sets the field in place, appends it when new, removes it when the value is empty.
    void SetItemValue(const QString& key, const QString& value);
    // The unescaped value; "" when the field is absent.
    QString GetItemValue(const QString& key) const;

    QString Data;

private:
    friend class SyncDatabase;
    // Lower-case ID under which the owning database keys this record; "" when it is not keyed.
    QString m_listKey;
};

using vuskSync_DataItemPtr = std::shared_ptr<vuskSync_DataItem>;
