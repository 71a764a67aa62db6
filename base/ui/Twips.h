#pragma once

#include <QRect>

// Places of controls in twips (left, top, width, height), 15 to the pixel, as a rectangle in pixels.
inline QRect Twips(int left, int top, int width, int height)
{
    return QRect(left / 15, top / 15, width / 15, height / 15);
}
