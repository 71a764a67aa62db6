#pragma once

#include <QPoint>
#include <QWidget>
#include <Qt>

// Input helpers shared by the self-drawn controls.
namespace ControlInput {

// The shift state events report: 1 Shift, 2 Ctrl, 4 Alt.
inline int ShiftState(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

// Whether a screen point lies in the widget's window rectangle, its right and bottom edges counted as inside.
inline bool CursorInside(const QWidget* widget, const QPoint& global)
{
    const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
    return global.x() >= topLeft.x() && global.x() <= topLeft.x() + widget->width() && global.y() >= topLeft.y() &&
           global.y() <= topLeft.y() + widget->height();
}

} // namespace ControlInput
