#include "services/UpdatePicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

// An arc of the circle around centre from start over span degrees, with an arrow head at its end.
void arrowArc(QPainter& painter, const QPointF& centre, double radius, double start, double span)
{
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(box, start);
    arc.arcTo(box, start, span);
    painter.drawPath(arc);

    // The head points along the arc's direction of travel (angles count counter-clockwise, y grows down).
    const QPointF tip = arc.currentPosition();
    const double angle = arc.angleAtPercent(1.0) * std::numbers::pi / 180.0;
    const double head = radius * 0.4;
    const QPointF along(std::cos(angle) * head, -std::sin(angle) * head);
    const QPointF across(std::sin(angle) * head * 0.7, std::cos(angle) * head * 0.7);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygonF({tip + along, tip + across, tip - across}));
    painter.restore();
}

} // namespace

QImage UpdatePicture(const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient band(0, 0, 0, size.height());
    band.setColorAt(0, QColor(16, 52, 120));
    band.setColorAt(1, QColor(70, 140, 210));
    painter.fillRect(picture.rect(), band);
    painter.setRenderHint(QPainter::Antialiasing);

    const QPointF centre(size.width() / 2.0, size.height() * 0.36);
    const double radius = size.width() * 0.26;
    painter.setPen(QPen(Qt::white, radius * 0.18, Qt::SolidLine, Qt::FlatCap));
    arrowArc(painter, centre, radius, 100, 150);
    arrowArc(painter, centre, radius, 280, 150);

    // The installation the arrows bring up to date: a box below them.
    const double boxWidth = size.width() * 0.44;
    const QRectF box(centre.x() - boxWidth / 2, size.height() * 0.66, boxWidth, boxWidth * 0.62);
    painter.setPen(QPen(QColor(255, 255, 255, 220), 2));
    painter.setBrush(QColor(255, 255, 255, 40));
    painter.drawRoundedRect(box, 4, 4);
    painter.drawLine(QPointF(box.left(), box.top() + box.height() * 0.3),
                     QPointF(box.right(), box.top() + box.height() * 0.3));
    return picture;
}
