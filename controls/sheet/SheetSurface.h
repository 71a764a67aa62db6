#pragma once

#include <QFont>
#include <QImage>
#include <QWidget>

// A drawing surface of the sheet (the row area and the header strip): a widget showing a persistent
// back buffer. Drawing happens in twips at 15 per pixel, antialiasing off; boxes and lines include both
// ends. What was drawn stays until drawn over; growing the surface keeps it and fills the new part with
// the back colour.
class SheetSurface : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TwipsPerPixel = 15;

    explicit SheetSurface(QWidget* parent);

    // OLE colour of the back buffer's background.
    qint32 BackColor() const { return m_backColor; }
    void setBackColor(qint32 colour);

    // Places the widget; the back buffer follows its size at once.
    void setGeometryTwips(qint32 left, qint32 top, qint32 width, qint32 height);
    qint32 ScaleWidth() const { return width() * TwipsPerPixel; }
    qint32 ScaleHeight() const { return height() * TwipsPerPixel; }

    QImage& image();
    const QFont& DrawFont() const { return m_font; }
    void setDrawFont(const QFont& font) { m_font = font; }
    void setBold(bool bold) { m_font.setBold(bold); }

    // Twips to pixels, nearest.
    static int px(qint32 twips);
    // Filled box with both corners.
    void FillBox(qint32 x1, qint32 y1, qint32 x2, qint32 y2, qint32 colour);
    // Outline of a box with both corners.
    void OutlineBox(qint32 x1, qint32 y1, qint32 x2, qint32 y2, qint32 colour);
    // Line with both ends.
    void Line(qint32 x1, qint32 y1, qint32 x2, qint32 y2, qint32 colour);
    // Text with its top left at (x, y), in the draw font.
    void PrintAt(qint32 x, qint32 y, const QString& text, qint32 colour);
    qint32 TextWidth(const QString& text) const;
    qint32 TextHeight(const QString& text) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitImage();

    QImage m_image;
    QFont m_font;
    qint32 m_backColor;
};

// OLE colour to a colour: red + 256 green + 65536 blue, or 0x80000000 + a system colour index taken from
// the application palette.
QColor OleColor(qint32 colour);
