#include "programs/autostart/AutoStartSheet.h"

#include "controls/draw/OleColor.h"

#include <QKeyEvent>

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

void AutoStartSheet::keyPressEvent(QKeyEvent* event)
{
    const qint32 row = SelectedIndex();
    if (!editable_ || row < 1) {
        vuskSheet::keyPressEvent(event);
        return;
    }
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (const SheetRow item = ListItems(row); item && item->CheckState != 0) {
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
    if (editable_ && event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return vuskSheet::event(event);
}
