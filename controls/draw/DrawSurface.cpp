/*
 * Paints on a caller's image through one long-lived QPainter, taking coordinates in units and
 * turning them into whole pixels with toPixels. Boxes, outlines, lines and arrow glyphs all end in
 * fillPixels, which sets exact pixels without a pen; rounded rectangles, text and images use the
 * painter directly. CurrentX and CurrentY stay in units and link successive Line, LineTo and Print
 * calls. Since the painter is shared, a method that changes its transform or composition mode has
 * to put it back before returning.
 */
#include "controls/draw/DrawSurface.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <cstdlib>

DrawSurface::DrawSurface(QImage& image, int unitsPerPixel)
    : m_image(image)
    , m_unitsPerPixel(unitsPerPixel < 1 ? 1 : unitsPerPixel)
    , m_painter(&image)
{
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
}

DrawSurface::~DrawSurface() = default;

namespace {

// The rectangle through two corners, both included, in any order.
QRect spanning(QPoint a, QPoint b)
{
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

} // namespace

int DrawSurface::toPixels(double units) const
{
    // In the default rounding mode ties go to the even pixel: at 15 units per pixel, 37.5 is 2.5
    // and gives 2, while 52.5 is 3.5 and gives 4.
    return int(std::nearbyint(units / m_unitsPerPixel));
}

void DrawSurface::setFont(const QFont& font)
{
    m_font = font;
}

void DrawSurface::Cls(const QColor& back)
{
    fillPixels(m_image.rect(), back);
    CurrentX = 0;
    CurrentY = 0;
}

void DrawSurface::fillPixels(const QRect& pixels, const QColor& color)
{
    m_painter.fillRect(pixels, color);
}

void DrawSurface::FillBox(double x1, double y1, double x2, double y2, const QColor& color)
{
    fillPixels(spanning(QPoint(toPixels(x1), toPixels(y1)), QPoint(toPixels(x2), toPixels(y2))), color);
}

void DrawSurface::Outline(double x1, double y1, double x2, double y2, const QColor& color)
{
    const QRect r = spanning(QPoint(toPixels(x1), toPixels(y1)), QPoint(toPixels(x2), toPixels(y2)));
    // Four strips one pixel thick. The corner pixels are filled twice, so a translucent colour
    // would come out stronger there.
    fillPixels(QRect(r.left(), r.top(), r.width(), 1), color);
    fillPixels(QRect(r.left(), r.bottom(), r.width(), 1), color);
    fillPixels(QRect(r.left(), r.top(), 1, r.height()), color);
    fillPixels(QRect(r.right(), r.top(), 1, r.height()), color);
}

void DrawSurface::pixelLine(QPoint from, QPoint to, const QColor& color)
{
    if (from.y() == to.y() || from.x() == to.x()) {
        fillPixels(spanning(from, to), color);
        return;
    }
    // Bresenham, both ends included.
    const int dx = std::abs(to.x() - from.x());
    const int dy = -std::abs(to.y() - from.y());
    const int stepX = from.x() < to.x() ? 1 : -1;
    const int stepY = from.y() < to.y() ? 1 : -1;
    int error = dx + dy;
    QPoint p = from;
    for (;;) {
        fillPixels(QRect(p, QSize(1, 1)), color);
        if (p == to)
            break;
        // Both tests use the error from before either step, so one pass can move in x and y
        // together. From (0,0) to (3,1) the error starts at 2 and the pixels are (0,0), (1,0),
        // (2,1), (3,1).
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            p.rx() += stepX;
        }
        if (twice <= dx) {
            error += dx;
            p.ry() += stepY;
        }
    }
}

void DrawSurface::Line(double x1, double y1, double x2, double y2, const QColor& color)
{
    pixelLine(QPoint(toPixels(x1), toPixels(y1)), QPoint(toPixels(x2), toPixels(y2)), color);
    // The end is kept in units, not as the rounded pixel, so a chain of LineTo calls does not add
    // up rounding errors.
    CurrentX = x2;
    CurrentY = y2;
}

void DrawSurface::LineTo(double x, double y, const QColor& color)
{
    Line(CurrentX, CurrentY, x, y, color);
}

void DrawSurface::RoundRect(
    double left, double top, double right, double bottom, double ellipseWidth, double ellipseHeight)
{
    const QRect r = spanning(QPoint(toPixels(left), toPixels(top)), QPoint(toPixels(right) - 1, toPixels(bottom) - 1));
    // The ellipse size is a full diameter, so it is halved into a radius and capped at half the
    // side: a width of 8 pixels gives 4, but 3 on a rectangle 6 pixels wide.
    const double rx = std::min(ellipseWidth / m_unitsPerPixel / 2.0, r.width() / 2.0);
    const double ry = std::min(ellipseHeight / m_unitsPerPixel / 2.0, r.height() / 2.0);
    QPen pen(ForeColor);
    pen.setWidth(0);
    m_painter.setPen(pen);
    m_painter.setBrush(FillSolid ? QBrush(FillColor) : QBrush(Qt::NoBrush));
    // An aliased cosmetic outline of a w x h rectangle covers w + 1 by h + 1 pixels.
    m_painter.drawRoundedRect(QRectF(r.left(), r.top(), r.width() - 1, r.height() - 1), rx, ry);
    m_painter.setBrush(Qt::NoBrush);
}

double DrawSurface::TextWidth(const QString& text) const
{
    // Rounded to whole pixels before going back to units, so Print advances CurrentX by whole
    // pixels.
    return std::round(QFontMetricsF(m_font, &m_image).horizontalAdvance(text)) * m_unitsPerPixel;
}

double DrawSurface::TextHeight(const QString&) const
{
    return QFontMetrics(m_font, &m_image).height() * m_unitsPerPixel;
}

void DrawSurface::Print(const QString& text)
{
    const QFontMetrics metrics(m_font, &m_image);
    m_painter.setPen(ForeColor);
    m_painter.setFont(m_font);
    // drawText places the baseline, so the ascent is added to make CurrentY the top of the text.
    m_painter.drawText(QPoint(toPixels(CurrentX), toPixels(CurrentY) + metrics.ascent()), text);
    CurrentX += TextWidth(text);
}

double DrawSurface::GlyphWidth() const
{
    return QFontInfo(m_font).pixelSize() * m_unitsPerPixel;
}

void DrawSurface::PrintGlyph(Glyph glyph)
{
    // The symbol face draws its arrows as a triangle of about 7 by 4 pixels in an 11-pixel font.
    const int em = QFontInfo(m_font).pixelSize();
    // An 11-pixel font gives 3.5, rounded to 4 rows and a width of 7; for Down the rows are 7, 5,
    // 3 and 1 pixels wide, for Up the reverse. The minimum of 2 keeps a 3 by 2 triangle in tiny
    // fonts.
    const int half = std::max(2, int(std::nearbyint(em * 3.5 / 11.0)));
    const int width = 2 * half - 1;
    const int left = toPixels(CurrentX) + (em - width) / 2;
    const int top = toPixels(CurrentY) + (QFontMetrics(m_font, &m_image).height() - half) / 2;
    for (int row = 0; row < half; ++row) {
        const int inset = glyph == Glyph::Down ? row : half - 1 - row;
        fillPixels(QRect(left + inset, top + row, width - 2 * inset, 1), ForeColor);
    }
    CurrentX += GlyphWidth();
}

void DrawSurface::PrintTurned(const QString& text, const QFont& font)
{
    // The move and rotation would otherwise shift everything painted later. The current position
    // is not advanced here.
    m_painter.save();
    m_painter.translate(toPixels(CurrentX), toPixels(CurrentY));
    m_painter.rotate(-90);
    m_painter.setPen(ForeColor);
    m_painter.setFont(font);
    m_painter.drawText(QPoint(0, QFontMetrics(font, &m_image).ascent()), text);
    m_painter.restore();
}

void DrawSurface::Blit(const QImage& source, const QRect& sourceRect, int x, int y, RasterOp op)
{
    switch (op) {
    case RasterOp::Copy:
        // Source replaces the pixels, alpha included, instead of blending them.
        m_painter.setCompositionMode(QPainter::CompositionMode_Source);
        break;
    case RasterOp::And:
        m_painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
    case RasterOp::Or:
        m_painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
    }
    m_painter.drawImage(QPoint(x, y), source, sourceRect);
    // Without this, later fills and text would be combined with the picture by the last raster
    // operation.
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}
