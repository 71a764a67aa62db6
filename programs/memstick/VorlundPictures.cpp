/*
 * Paints two pictures from plain shapes and text, with no image files. Each public function makes
 * a pixmap of the requested size, fills it completely, has a shared helper draw the stick into a
 * box, and adds the lettering last. Nearly all measures are fractions of that size, so the layout
 * scales with it. The helper leaves its own pen and brush set on the painter, so callers choose a
 * pen again before writing.
 */
#include "programs/memstick/VorlundPictures.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace VorlundPictures {

namespace {

const QColor Navy(0, 0, 128);

// A memory stick lying on its side with its plug to the right, in a box of the given size.
void drawStick(QPainter& p, const QRectF& box)
{
    const qreal plugWidth = box.width() * 0.22;
    const QRectF body(box.left(), box.top(), box.width() - plugWidth, box.height());
    // Starts one unit inside the body, which is painted later and covers the joint, so no gap
    // shows.
    const QRectF plug(body.right() - 1, box.top() + box.height() * 0.2, plugWidth, box.height() * 0.6);
    p.setPen(QPen(QColor(230, 235, 255), 1.5));
    p.setBrush(QColor(200, 205, 215));
    p.drawRect(plug);
    p.setBrush(QColor(255, 255, 255, 40));
    // The insets leave a slot 40% of the plug's width and 20% of its height.
    p.drawRect(plug.adjusted(plugWidth * 0.3, plug.height() * 0.25, -plugWidth * 0.3, -plug.height() * 0.55));
    p.setBrush(QColor(30, 60, 170));
    p.drawRoundedRect(body, box.height() * 0.18, box.height() * 0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 200, 40));
    const qreal led = box.height() * 0.16;
    p.drawEllipse(QPointF(body.left() + box.height() * 0.35, body.center().y()), led, led);
}

} // namespace

QPixmap Background(const QSize& size)
{
    QPixmap picture(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(20, 40, 150));
    sky.setColorAt(1, Navy);
    // A new pixmap has undefined content, so this fill must cover all of it.
    p.fillRect(picture.rect(), sky);

    // Faint rings behind the stick, as the drive's "plugged in" waves.
    const QPointF centre(size.width() * 0.5, size.height() * 0.42);
    p.setBrush(Qt::NoBrush);
    for (int ring = 1; ring <= 4; ++ring) {
        // Alpha falls from 58 to 22 over the four rings; a sixth ring would make it negative,
        // which is no valid colour.
        p.setPen(QPen(QColor(255, 255, 255, 70 - ring * 12), 2));
        const qreal r = size.width() * 0.16 * ring;
        p.drawEllipse(centre, r, r);
    }
    const qreal w = size.width() * 0.62;
    drawStick(p, QRectF(centre.x() - w / 2, centre.y() - w * 0.17, w, w * 0.34));

    QFont face = p.font();
    face.setBold(true);
    // The lower bound keeps the pixel size positive, as Qt requires, even for a tiny picture.
    face.setPixelSize(qMax(10, size.width() / 7));
    p.setFont(face);
    p.setPen(Qt::white);
    p.drawText(
        QRectF(0, size.height() * 0.68, size.width(), size.height() * 0.1), Qt::AlignCenter, QStringLiteral("Tandrel"));
    face.setBold(false);
    face.setPixelSize(qMax(8, size.width() / 13));
    p.setFont(face);
    p.setPen(QColor(200, 210, 255));
    p.drawText(QRectF(0, size.height() * 0.77, size.width(), size.height() * 0.08),
               Qt::AlignCenter,
               QStringLiteral("MemoryStick"));
    return picture;
}

QPixmap Logo(const QSize& size)
{
    QPixmap picture(size);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = size.height();
    drawStick(p, QRectF(1, h * 0.3, h * 1.1, h * 0.4));
    const QString name = QStringLiteral("Tandrel 2.0");
    // At height 60 the stick ends at x = 67 and the text starts at 81.
    const QRectF place(h * 1.35, 0, size.width() - h * 1.35, h);
    QFont face = p.font();
    face.setBold(true);
    // As large as the place allows, whatever face the desktop gives.
    for (int pixels = qMax(8, int(h * 0.7)); pixels > 6; --pixels) {
        // Height 60 tries 42 first, then each smaller size; if none fits, the last one tried, 7,
        // stays set.
        face.setPixelSize(pixels);
        if (QFontMetricsF(face).horizontalAdvance(name) <= place.width())
            break;
    }
    p.setFont(face);
    p.setPen(Navy);
    p.drawText(place, Qt::AlignLeft | Qt::AlignVCenter, name);
    return picture;
}

} // namespace VorlundPictures
