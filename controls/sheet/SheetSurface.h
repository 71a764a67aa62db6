#pragma once

#include "controls/draw/DrawSurface.h"

#include <QFont>
#include <QImage>
#include <QWidget>

// A drawing surface of the sheet (the row area and the header strip): a widget showing a persistent
// picture. What was drawn stays until drawn over; growing the surface keeps it and fills the new part with
// the back colour. Positions are twips (15 per pixel).
class SheetSurface : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TwipsPerPixel = DrawSurface::TwipsPerPixel;

    explicit SheetSurface(QWidget* parent);

    // OLE colour of the background.
    qint32 BackColor() const { return m_backColor; }
    void setBackColor(qint32 colour) { m_backColor = colour; }

    // Places the widget; the picture follows its size at once.
    void setGeometryTwips(qint32 left, qint32 top, qint32 width, qint32 height);
    qint32 ScaleWidth() const { return width() * TwipsPerPixel; }
    qint32 ScaleHeight() const { return height() * TwipsPerPixel; }
    static int px(qint32 twips);

    QImage& image();
    // The surface's font with its bold and underline state, kept between drawings.
    const QFont& DrawFont() const { return m_font; }
    void setDrawFont(const QFont& font) { m_font = font; }
    // Widths and heights as drawing measures them, whole pixels in twips.
    qint32 TextWidth(const QString& text) const;
    qint32 TextHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitImage();

    QImage m_image;
    QFont m_font;
    qint32 m_backColor;
};

// Drawing on a sheet surface in twips for the length of one painting step. The surface's font comes with
// it, and the font state the drawing leaves (bold, underline) goes back to the surface, as a picture box
// keeps it.
class SheetCanvas : public DrawSurface
{
public:
    explicit SheetCanvas(SheetSurface& surface);
    ~SheetCanvas();

private:
    SheetSurface& m_surface;
};
