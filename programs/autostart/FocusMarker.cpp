/*
 * Follows the application's focus changes and lays a dashed frame over a focused vuskButton or
 * vuskMenuBar of its own window. Focus anywhere else, or nowhere, hides the frame and clears the
 * target.
 */
#include "programs/autostart/FocusMarker.h"

#include "controls/vuskButton.h"
#include "controls/vuskMenuBar.h"

#include <QApplication>
#include <QPainter>

FocusMarker::FocusMarker(QWidget* window)
    : QWidget(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

void FocusMarker::follow(QWidget* focused)
{
    const bool drawsNone = qobject_cast<vuskButton*>(focused) || qobject_cast<vuskMenuBar*>(focused);
    if (!focused || !drawsNone || focused->window() != window() || !focused->isVisible()) {
        m_target = nullptr;
        hide();
        return;
    }
    m_target = focused;
    const QPoint place = focused->mapTo(parentWidget(), QPoint(0, 0));
    // Two pixels are added on each side, so a control of 100 by 30 gets a frame widget of 104 by
    // 34 that surrounds it.
    setGeometry(QRect(place, focused->size()).adjusted(-2, -2, 2, 2));
    raise();
    show();
    update();
}

void FocusMarker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight));
    pen.setStyle(Qt::DashLine);
    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}
