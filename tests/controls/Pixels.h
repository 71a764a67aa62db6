#pragma once

#include <QImage>
#include <QRect>
#include <algorithm>

// Darkest grey level among the pixels of a rectangle: the ink of a caption or picture there.
inline int Darkest(const QImage& picture, const QRect& area)
{
    int level = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            level = std::min(level, qGray(picture.pixel(x, y)));
    return level;
}
