/*
 * Keeps the sheet's drawing in a memory picture and copies parts of it to the screen on paint
 * events, so uncovering the widget needs no new drawing. Geometry arrives in twips and is rounded
 * to pixels here. A canvas lives for one drawing step: it takes the picture and font of its
 * surface and hands the font back when it ends.
 */
#include "controls/sheet/SheetSurface.h"

#include "controls/draw/OleColor.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

// Text is measured for the picture's resolution, not the screen's, so widths match what is drawn.
const QImage& metricsDevice()
{
    static const QImage device(1, 1, QImage::Format_RGB32);
    return device;
}

} // namespace

SheetSurface::SheetSurface(QWidget* parent)
    : QWidget(parent)
    , m_backColor(OleColors::WindowBack)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int SheetSurface::px(qint32 twips)
{
    return static_cast<int>(std::nearbyint(static_cast<double>(twips) / TwipsPerPixel));
}

void SheetSurface::setGeometryTwips(qint32 left, qint32 top, qint32 width, qint32 height)
{
    setGeometry(px(left), px(top), std::max(0, px(width)), std::max(0, px(height)));
    // A hidden widget gets its resize event only when shown, so the picture is fitted here at
    // once.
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
    // Shrinking crops: what lay beyond the new edge stays lost when the surface grows again.
    QImage grown(size(), QImage::Format_RGB32);
    grown.fill(OleColor(m_backColor));
    if (!m_image.isNull()) {
        QPainter painter(&grown);
        painter.drawImage(0, 0, m_image);
    }
    m_image = grown;
}

qint32 SheetSurface::TextWidth(const QString& text) const
{
    // Rounding comes before scaling, so an advance of 10.4 pixels gives 150 twips, not 156.
    return static_cast<qint32>(std::round(QFontMetricsF(m_font, &metricsDevice()).horizontalAdvance(text))) *
           TwipsPerPixel;
}

qint32 SheetSurface::TextHeight() const
{
    return QFontMetrics(m_font, &metricsDevice()).height() * TwipsPerPixel;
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

SheetCanvas::SheetCanvas(SheetSurface& surface)
    : DrawSurface(surface.image(), SheetSurface::TwipsPerPixel)
    , m_surface(surface)
{
    setFont(surface.DrawFont());
}

SheetCanvas::~SheetCanvas()
{
    m_surface.setDrawFont(font());
}
