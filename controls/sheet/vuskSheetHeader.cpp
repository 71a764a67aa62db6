// The column header strip and the column layout the user changes.

#include "base/StdModulFiles.h"
#include "base/StdRegistry.h"
#include "controls/draw/OleColor.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"

#include <QScrollBar>
#include <QStyle>

void vuskSheet::PaintHeader()
{
    const qint32 w = width() * m_tppX;
    const qint32 h = height() * m_tppY;
    const qint32 hh = m_headerHeight;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_vscroll);
    qint32 pictureTop = 0;
    if (hh != 0) {
        m_header->show();
        m_header->setGeometryTwips(0, 0, w, hh + pixelsY(2));
        pictureTop = hh + pixelsY(1);
    } else {
        m_header->hide();
    }
    const bool hNeeded = m_hscroll->value() > 1 || (m_usableWidth < m_columnsRight && m_columns.size() > 1);
    m_hscroll->setVisible(hNeeded);
    m_picture1->setGeometryTwips(0, pictureTop, w, h - pictureTop - (hNeeded ? extent * m_tppY : 0));
    m_usableWidth = w - (m_vscroll->isVisibleTo(this) ? extent * m_tppX : 0);
    RecalculateColumns();
    m_lastFullColumn = static_cast<qint16>(std::max<size_t>(1, m_columns.size()));
    if (hh > 0) {
        SheetCanvas canvas(*m_header);
        canvas.FillBox(0, 0, w, hh, OleColor(OleColors::ButtonFace));
        canvas.ForeColor = OleColor(OleColors::ButtonText);
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const SheetColumn& column = *m_columns[i];
            if (column.x1 < 0)
                continue;
            const qint32 x = i == 0 ? m_leftMargin : column.x1;
            canvas.CurrentX = x + 50;
            canvas.CurrentY = pixelsY(2);
            canvas.Print(column.caption);
        }
    }
    m_rowsTop = pictureTop;
}

void vuskSheet::ColumnLayoutChanged()
{
    RecalculateColumns();
    Q_EMIT SetColumnWidth();
    if (!ColumnsRegistry.isEmpty()) {
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                               StdModul::RemoveSeparator(StdModul::ParentPath(ColumnsRegistry)),
                               StdModul::FileName(ColumnsRegistry),
                               Columns());
    }
    Refresh();
    repaintSurface();
}
