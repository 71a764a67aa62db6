#include "programs/autostart/AutoStartSheet.h"

#include "controls/draw/OleColor.h"

qint32 AutoStartSheet::GetBackColor(const SheetData& row)
{
    if (row.BackColor != -1)
        return row.BackColor;
    return row.Indent % 2 != 0 ? OleColors::Rgb(240, 240, 240) : OleColors::WindowBack;
}

qint32 AutoStartSheet::RowBackColor(const SheetData& row, bool zebra) const
{
    Q_UNUSED(zebra);
    return GetBackColor(row);
}
