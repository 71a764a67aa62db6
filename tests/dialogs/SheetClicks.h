#pragma once

#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"

#include <QTest>

// Mouse input on a row of a real sheet, where a user would click.
namespace SheetClicks {

inline QPoint rowPoint(vuskSheet* sheet, qint32 pos, qint32 xTwips)
{
    const SheetRow row = sheet->ListItems(pos);
    const qint32 y = row ? (row->y1() + row->y2()) / 2 : 0;
    return QPoint(SheetSurface::px(xTwips), SheetSurface::px(y));
}

// A point on the row's text: right of its tree offset, where a deeper row of a tree still has its expander
// at the sheet's left margin plus 900.
inline QPoint textPoint(vuskSheet* sheet, qint32 pos)
{
    const SheetRow row = sheet->ListItems(pos);
    return rowPoint(sheet, pos, sheet->LeftMargin() + (row ? qBound(0, int(row->Indent), 49) * 300 : 0) + 900);
}

// On the row's text.
inline void clickText(vuskSheet* sheet, qint32 pos)
{
    QTest::mouseClick(sheet->Picture1(), Qt::LeftButton, {}, textPoint(sheet, pos));
}

// On the row's check box.
inline void clickBox(vuskSheet* sheet, qint32 pos)
{
    QTest::mouseClick(sheet->Picture1(), Qt::LeftButton, {}, rowPoint(sheet, pos, sheet->LeftMargin() + 110));
}

// A double click at a point of the row area, as the window system delivers it.
inline void doubleClickAt(vuskSheet* sheet, const QPoint& at)
{
    QTest::mouseClick(sheet->Picture1(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(sheet->Picture1(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(sheet->Picture1(), Qt::LeftButton, {}, at);
}

} // namespace SheetClicks
