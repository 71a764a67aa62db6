#pragma once

#include <QImage>
#include <QtGlobal>

namespace StdImage {

// A pivot coordinate that is not given: the centre of the source.
constexpr int NoPivot = -32767;

// Side of the square that DrawRotated reads and writes around its centre, for a source of width x height
// turned about the pivot and scaled by zoom; 0 when the arguments are outside what it draws.
int SquareSide(int width, int height, double zoom, int pivotx = NoPivot, int pivoty = NoPivot);

// Draws the top left width x height pixels of src into dst, turned anticlockwise by angle degrees about the
// pivot (source pixels) and scaled by zoom, with the pivot's image centred on pixel (cx, cy); bilinear
// sampling, blended over what dst shows by opacity (0 invisible to 1 opaque). Source pixels of keycolor
// (blue in the lowest byte, then green, then red) are transparent. Only pixels whose whole 2 x 2 sampling
// neighbourhood lies inside the source are drawn, so at angle 0 the last row and column stay as they were.
// 90 degrees is an exact quarter turn. Sizes, zoom or a source smaller than width x height that it cannot
// draw leave dst unchanged.
void DrawRotated(QImage& dst,
                 double angle,
                 int cx,
                 int cy,
                 int width,
                 int height,
                 const QImage& src,
                 qint32 keycolor,
                 double opacity,
                 double zoom,
                 int pivotx = NoPivot,
                 int pivoty = NoPivot);

} // namespace StdImage
