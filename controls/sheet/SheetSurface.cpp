#include "controls/sheet/SheetSurface.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

#include <cmath>

QColor OleColor(qint32 colour)
{
    const quint32 value = static_cast<quint32>(colour);
    if (value & 0x80000000u) {
        const QPalette palette = QApplication::palette();
        switch (value & 0xFFu) {
        case 5: // window
            return palette.color(QPalette::Base);
        case 8: // window text
            return palette.color(QPalette::Text);
        case 13: // highlight
            return palette.color(QPalette::Highlight);
        case 14: // highlight text
            return palette.color(QPalette::HighlightedText);
        case 15: // button face
            return palette.color(QPalette::Button);
        case 16: // button shadow
            return palette.color(QPalette::Dark);
        case 17: // grey text
            return palette.color(QPalette::Disabled, QPalette::Text);
        case 18: // button text
            return palette.color(QPalette::ButtonText);
        case 20: // button highlight
            return palette.color(QPalette::Light);
        default:
            return palette.color(QPalette::Window);
        }
    }
    return QColor(value & 0xFFu, (value >> 8) & 0xFFu, (value >> 16) & 0xFFu);
}

namespace {

// Text is measured for the back buffer's resolution, not the screen's, so widths match what is drawn.
const QImage& metricsDevice()
{
    static const QImage device(1, 1, QImage::Format_RGB32);
    return device;
}

} // namespace

SheetSurface::SheetSurface(QWidget* parent)
    : QWidget(parent)
    , m_backColor(qint32(0x80000005u))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SheetSurface::setBackColor(qint32 colour)
{
    m_backColor = colour;
}

int SheetSurface::px(qint32 twips)
{
    return static_cast<int>(std::lround(static_cast<double>(twips) / TwipsPerPixel));
}

void SheetSurface::setGeometryTwips(qint32 left, qint32 top, qint32 width, qint32 height)
{
    setGeometry(px(left), px(top), std::max(0, px(width)), std::max(0, px(height)));
    fitImage();
}

QImage& SheetSurface::image()
{
    fitImage();
    return m_image;
}

void SheetSurface::fitImage()
{
    if (m_image.size() == size())
        return;
    QImage grown(size(), QImage::Format_RGB32);
    grown.fill(OleColor(m_backColor));
    if (!m_image.isNull()) {
        QPainter painter(&grown);
        painter.drawImage(0, 0, m_image);
    }
    m_image = grown;
}

void SheetSurface::FillBox(qint32 x1, qint32 y1, qint32 x2, qint32 y2, qint32 colour)
{
    QImage& target = image();
    if (target.isNull())
        return;
    QRect box(QPoint(px(std::min(x1, x2)), px(std::min(y1, y2))), QPoint(px(std::max(x1, x2)), px(std::max(y1, y2))));
    QPainter painter(&target);
    painter.fillRect(box, OleColor(colour));
}

void SheetSurface::OutlineBox(qint32 x1, qint32 y1, qint32 x2, qint32 y2, qint32 colour)
{
    Line(x1, y1, x2, y1, colour);
    Line(x2, y1, x2, y2, colour);
    Line(x2, y2, x1, y2, colour);
    Line(x1, y2, x1, y1, colour);
}

void SheetSurface::Line(qint32 x1, qint32 y1, qint32 x2, qint32 y2, qint32 colour)
{
    QImage& target = image();
    if (target.isNull())
        return;
    QPainter painter(&target);
    painter.setPen(OleColor(colour));
    if (px(x1) == px(x2) && px(y1) == px(y2))
        painter.drawPoint(px(x1), px(y1));
    else
        painter.drawLine(px(x1), px(y1), px(x2), px(y2));
}

void SheetSurface::PrintAt(qint32 x, qint32 y, const QString& text, qint32 colour)
{
    QImage& target = image();
    if (target.isNull() || text.isEmpty())
        return;
    QPainter painter(&target);
    painter.setFont(m_font);
    painter.setPen(OleColor(colour));
    const QFontMetricsF metrics(m_font, &metricsDevice());
    painter.drawText(QPointF(px(x), px(y) + metrics.ascent()), text);
}

qint32 SheetSurface::TextWidth(const QString& text) const
{
    const QFontMetricsF metrics(m_font, &metricsDevice());
    return static_cast<qint32>(std::lround(metrics.horizontalAdvance(text) * TwipsPerPixel));
}

qint32 SheetSurface::TextHeight(const QString& text) const
{
    const QFontMetricsF metrics(m_font, &metricsDevice());
    const qsizetype lines = text.count(QLatin1Char('\n')) + 1;
    return static_cast<qint32>(std::lround(metrics.height() * lines * TwipsPerPixel));
}

void SheetSurface::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QImage& shown = image();
    painter.drawImage(event->rect(), shown, event->rect());
}

void SheetSurface::resizeEvent(QResizeEvent* event)
{
    fitImage();
    QWidget::resizeEvent(event);
}
