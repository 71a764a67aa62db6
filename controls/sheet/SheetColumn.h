#pragma once

#include <QString>

// One column of a vuskSheet, described by its column spec:
//   ["!"] caption [":" ("*" | number) letters]
// "!" hides the column, "*" takes the rest of the width (Width -1), and the letters (any case, anywhere after
// the ":") give the alignment and the kind of the cells: r right-aligned, e rating, q value bar, c negative
// numbers red, b check box, i icon, % percentage bar, l label list.
class SheetColumn
{
public:
    // Bits of Special.
    enum SpecialBit : qint16 {
        Rating = 1,
        ValueBar = 2,
        RedNegative = 4,
        CheckBox = 8,
        IconCell = 16,
        Percentage = 32,
        LabelList = 64,
    };

    QString caption;
    bool Enabled = false;
    // Twips; -1 stands for "*". Always within 16 bits.
    qint16 Width = 0;
    // -1 right-aligned, 0 left-aligned.
    qint16 Alignment = 0;
    qint16 Special = 0;
    // Band in the row area, set by the sheet's column calculation; -1 when the column is not shown.
    qint32 x1 = 0;
    qint32 x2 = 0;
    // Sort marker of the header: 1, -1, 0 none.
    qint16 SortDirection = 0;

    // The width the column takes when the room W remains to its right: 0 when hidden, the room (at least 0)
    // for "*", else Width.
    qint16 WidthReal(qint32 W) const;
    // Sets every field but x1, x2 and SortDirection from one spec.
    void Init(QString a);
    // The spec of the column: "R" for right-aligned and the kind letters in the fixed order "eqcbi%l".
    QString ToString() const;
    // The cells sort as numbers: right-aligned, or exactly one of the kinds e, q, c, %.
    bool IsValue() const;
    // Takes width and hidden state from a saved layout (a Columns text); a layout that does not name the
    // caption changes nothing.
    void Merge(QString reg);

private:
    void readWidth(const QString& remainder);
};
