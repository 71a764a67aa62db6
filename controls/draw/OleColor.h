#pragma once

#include <QColor>
#include <QtGlobal>

// Colours as the controls store them: a 32-bit value that is either red + 256 green + 65536 blue, or
// 0x80000000 plus the index of a system colour, which is taken from the application's palette.
namespace OleColors {
constexpr qint32 System(int index)
{
    return qint32(0x80000000u | quint32(index));
}
constexpr qint32 ActiveCaption = System(2);
constexpr qint32 MenuBack = System(4);
constexpr qint32 WindowBack = System(5);
constexpr qint32 WindowText = System(8);
constexpr qint32 CaptionText = System(9);
constexpr qint32 Highlight = System(13);
constexpr qint32 HighlightText = System(14);
constexpr qint32 ButtonFace = System(15);
constexpr qint32 ButtonShadow = System(16);
constexpr qint32 GrayText = System(17);
constexpr qint32 ButtonText = System(18);
constexpr qint32 White = 0xFFFFFF;
constexpr qint32 Black = 0;

constexpr qint32 Rgb(int r, int g, int b)
{
    return qint32(r + 256 * g + 65536 * b);
}
} // namespace OleColors

// The colour a stored value stands for; an unknown system index gives black.
QColor OleColor(qint32 value);
// The stored value of a plain colour (never a system index).
qint32 OleValue(const QColor& color);
