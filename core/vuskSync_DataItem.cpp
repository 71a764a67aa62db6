#include "core/vuskSync_DataItem.h"

#include "base/StdModulText.h"

void vuskSync_DataItem::SetItemValue(const QString& key, const QString& value)
{
    StdModul::SetPropertyValue(Data, key, value);
}

QString vuskSync_DataItem::GetItemValue(const QString& key) const
{
    return StdModul::GetPropertyValue(Data, key);
}
