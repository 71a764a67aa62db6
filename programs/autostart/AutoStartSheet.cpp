/*
 * Row colours, line breaking and keyboard handling for a list built on vuskSheet. While the list
 * is not editable, or no row is selected, key presses go straight to the base class. Otherwise
 * Space changes the check state right here, whereas editing and moving only leave as signals
 * carrying the row, so the receiver does the work.
 */
#include "programs/autostart/AutoStartSheet.h"

#include "controls/draw/OleColor.h"
#include "controls/sheet/SheetSurface.h"

#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

qint32 AutoStartSheet::GetBackColor(const SheetData& row)
{
    if (row.BackColor != -1)
        return row.BackColor;
    // The test is against 0 because a C++ remainder keeps the sign: -3 % 2 is -1, which a
    // comparison with 1 would miss.
    return row.Indent % 2 != 0 ? OleColors::Rgb(240, 240, 240) : OleColors::WindowBack;
}

qint32 AutoStartSheet::RowBackColor(const SheetData& row, bool zebra) const
{
    Q_UNUSED(zebra);
    return GetBackColor(row);
}

QString AutoStartSheet::Wrapped(const QString& text) const
{
    // The row's text starts 50 twips and an icon's width in; a few pixels stay free at the right.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, VScroll1());
    const int room = width() - scrollBar - 50 / SheetSurface::TwipsPerPixel - 18 - 8;
    // TextWidth answers in twips, so the pixel room is scaled up before comparing.
    if (text.isEmpty() || room <= 0 || Picture1()->TextWidth(text) <= room * SheetSurface::TwipsPerPixel)
        return text;
    static const QImage device(1, 1, QImage::Format_RGB32); // the device the sheet measures its text on
    QTextLayout layout(text, Picture1()->DrawFont(), &device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line has no length until its width is set, so this must come before textLength is
        // read.
        line.setLineWidth(room);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines.join(u'\n');
}

void AutoStartSheet::keyPressEvent(QKeyEvent* event)
{
    const qint32 row = SelectedIndex();
    if (!m_editable || row < 1) {
        vuskSheet::keyPressEvent(event);
        return;
    }
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (const SheetRow item = ListItems(row); item && item->CheckState != 0) {
            // States 1 and 2 swap; a row in state 0 stays as it is, yet the key still counts as
            // handled.
            item->CheckState = item->CheckState == 2 ? 1 : 2;
            RefreshItem(row);
        }
    } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !control) {
        Q_EMIT EditRequested(row);
    } else if (control && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        Q_EMIT MoveRequested(row, event->key() == Qt::Key_Up ? -1 : 1);
    } else {
        vuskSheet::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool AutoStartSheet::event(QEvent* event)
{
    if (m_editable && event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Accepting the override makes Qt send the key on as an ordinary press, which then
            // reaches keyPressEvent.
            event->accept();
            return true;
        }
    }
    return vuskSheet::event(event);
}
