#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

// Draws on a control's persistent picture the way its painting is specified: coordinates in pixels or in
// twips (15 per pixel), boxes, outlines and lines with both corners or ends included, printing at a
// moving current position, colour and fill state kept between calls, antialiasing off.
//
// The surface holds a QPainter on the image for its lifetime; nothing else may paint on the image meanwhile
// (draw through painter() or Blit instead). Blit and the pixel helpers take pixels whatever the unit.
class DrawSurface
{
public:
    static constexpr int TwipsPerPixel = 15;

    enum class RasterOp { Copy, And, Or };
    // The two arrow glyphs the controls print from the symbol face: "5" points up, "6" points down.
    enum class Glyph { Up, Down };

    // unitsPerPixel: 1 draws in pixels, TwipsPerPixel in twips. The image is best Format_RGB32.
    explicit DrawSurface(QImage& image, int unitsPerPixel = 1);
    ~DrawSurface();
    DrawSurface(const DrawSurface&) = delete;
    DrawSurface& operator=(const DrawSurface&) = delete;

    QImage& image() { return m_image; }
    QPainter& painter() { return m_painter; }
    int unitsPerPixel() const { return m_unitsPerPixel; }
    // A coordinate in units as a pixel, rounded half to even; a pixel count in units.
    int toPixels(double units) const;
    double toUnits(int pixels) const { return double(pixels) * m_unitsPerPixel; }

    // Drawing state, as a picture box keeps it between calls.
    QColor ForeColor = QColor(0, 0, 0);
    QColor FillColor = QColor(255, 255, 255);
    bool FillSolid = false;
    double CurrentX = 0;
    double CurrentY = 0;
    const QFont& font() const { return m_font; }
    void setFont(const QFont& font);

    // The whole picture in one colour; the current position goes back to the top left.
    void Cls(const QColor& back);
    // Filled rectangle with both corners (x1, y1) and (x2, y2) included, in any corner order.
    void FillBox(double x1, double y1, double x2, double y2, const QColor& color);
    // Rectangle outline through both corners; a height or width of 0 is a line with both ends drawn.
    void Outline(double x1, double y1, double x2, double y2, const QColor& color);
    // Line with both ends drawn; the current position moves to its end.
    void Line(double x1, double y1, double x2, double y2, const QColor& color);
    // Line from the current position, in the given colour or in ForeColor.
    void LineTo(double x, double y, const QColor& color);
    void LineTo(double x, double y) { LineTo(x, y, ForeColor); }
    // Rounded rectangle with the right and bottom edges excluded, corners of an ellipse of the given size,
    // outlined in ForeColor and filled with FillColor when FillSolid.
    void RoundRect(double left, double top, double right, double bottom, double ellipseWidth, double ellipseHeight);

    // Prints in ForeColor with the text's top left at the current position; CurrentX moves on by its width.
    void Print(const QString& text);
    // Prints an arrow glyph (a filled triangle) in the current font's size; CurrentX moves on by its width.
    void PrintGlyph(Glyph glyph);
    // Prints the text turned a quarter anticlockwise, reading upwards from the current position, its top
    // facing left.
    void PrintTurned(const QString& text, const QFont& font);
    double TextWidth(const QString& text) const;
    double TextHeight(const QString& text = QString()) const;
    double GlyphWidth() const;

    // Combines the part of source onto the picture at pixel (x, y): copy, or bitwise AND or OR of the colour
    // bits (AND keeps the picture under white, OR keeps it under black).
    void Blit(const QImage& source, const QRect& sourceRect, int x, int y, RasterOp op);

private:
    void fillPixels(const QRect& pixels, const QColor& color);
    void pixelLine(QPoint from, QPoint to, const QColor& color);

    QImage& m_image;
    int m_unitsPerPixel;
    QPainter m_painter;
    QFont m_font;
};
