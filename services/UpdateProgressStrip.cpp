/*
 * Progress is drawn into an off-screen image, and painting copies the exposed part of it to the
 * widget, so the bar survives being covered. Blue is only added until the image is cleared.
 */
#include "services/UpdateProgressStrip.h"

#include <QPaintEvent>
#include <QPainter>

UpdateProgressStrip::UpdateProgressStrip(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void UpdateProgressStrip::clear()
{
    m_filled = 0;
    m_picture = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    m_picture.fill(Qt::white);
    update();
}

void UpdateProgressStrip::fill(double fraction)
{
    fraction = qBound(0.0, fraction, 1.0);
    if (m_picture.size() != size().expandedTo(QSize(1, 1)))
        clear();
    // Half of a 200 pixel wide picture gives 100 blue pixels.
    const int width = qRound(fraction * m_picture.width());
    if (width > 0) {
        QPainter painter(&m_picture);
        painter.fillRect(0, 0, width, m_picture.height(), QColor(0, 0, 255));
    }
    // A smaller fraction than before leaves both bar and share as they were.
    m_filled = qMax(m_filled, fraction);
    repaint();
}

void UpdateProgressStrip::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), m_picture, event->rect());
}

void UpdateProgressStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size starts white; the strip is cleared before every run anyway.
    clear();
}
