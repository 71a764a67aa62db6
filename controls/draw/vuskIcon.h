#pragma once

#include <QImage>
#include <QString>

class DrawSurface;

// The set of small pictures every list row, button and menu item names. A picture is a 16x16 cell on
// white; its number is its place in the built-in list of 89 names, or 89 + k for the k-th picture added
// at run time. Each control that draws pictures holds its own set, so a picture added to one is not found
// through another.
class vuskIcon
{
public:
    static constexpr int BuiltInCount = 89;
    static constexpr int CellSize = 16;

    vuskIcon();

    // Draws picture ico with its top left at pixel (x, y). state & 3: 0 copy, 1 masked (white leaves the
    // destination as it was), 2 greyed (black shows as grey 128, white as nothing), 3 nothing; state & 4 turns
    // the picture a quarter anticlockwise (its top row and right column are then not drawn). A number that
    // names no picture draws nothing.
    void Paint(DrawSurface& dst, int x, int y, int ico, int state);
    void Paint(QImage& dst, int x, int y, int ico, int state);
    // Name of picture ico: built-in for 1 to 89, added for 90 on, "" otherwise.
    QString IconString(int ico) const;
    // Number of a picture name: the marks "#" -1, "##" -2, "~" -3, "-" 199; added names (they win over built-in
    // ones); a text beginning with a number other than 0 (rounded, halves to even; 0 outside -32768 to
    // 32767); "location" as "db"; built-in names (the first "up" is 16); anything else 0.
    int IconNr(const QString& ico) const;
    // Adds the top left 16x16 pixels of picbox as a new picture named icona, numbered 90, 91, ...
    void AddIcon(const QString& icona, const QImage& picbox);
    // A copy of the picture named ico (built-in names and numbers only); white when it names none.
    QImage GetIcon(const QString& ico);

private:
    // Strip and left edge of the cell of number ico; false when no cell holds it.
    bool cellOf(int ico, const QImage*& strip, int& left) const;
    QStringList addedNames() const;

    QImage m_strip1;
    QImage m_strip2;
    QString m_added; // every added name followed by ","
    int m_addedCount = 0;
    // Work surfaces kept between calls: composition of greyed and turned pictures.
    QImage Picture1;
    QImage Picture2;
};
