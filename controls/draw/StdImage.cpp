/*
 * Draws a turned, scaled copy of a picture by mapping backwards: for each pixel of a square in the
 * target, the matching source position is computed and its four neighbours are blended over what
 * the target shows. SquareSide sets the size of that square and also screens the arguments, its 0
 * stopping DrawRotated. The result is collected in a separate square and copied to the target at
 * the end, so the reads see the pixels from before the call even if src and dst are one image.
 */
#include "controls/draw/StdImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace StdImage {
namespace {

// Largest square drawn; far above any control's picture, small enough that its buffers stay modest.
constexpr int MaxSide = 4096;
constexpr int MaxSourceSide = 32767;

// In the default rounding mode halves go to the even neighbour: 7.5 gives 8 and 8.5 also gives 8.
int roundEven(double value)
{
    return int(std::nearbyint(value));
}

// Factors are kept to four decimals, as the turning arithmetic is specified in that precision.
double fixed4(double value)
{
    return std::nearbyint(value * 10000.0) / 10000.0;
}

bool drawable(int width, int height, double zoom)
{
    // Zoom must be above 0 because DrawRotated divides by it.
    return width > 0 && height > 0 && width <= MaxSourceSide && height <= MaxSourceSide && std::isfinite(zoom) &&
           zoom > 0 && zoom <= 1000;
}

} // namespace

int SquareSide(int width, int height, double zoom, int pivotx, int pivoty)
{
    if (!drawable(width, height, zoom))
        return 0;
    double side = std::sqrt(double(width) * width + double(height) * height);
    if (pivotx != NoPivot) {
        if (pivoty == NoPivot)
            pivoty = roundEven(height / 2.0);
        const double ox = pivotx - width / 2.0;
        const double oy = pivoty - height / 2.0;
        // The side grows by the pivot's distance from the centre: 16 x 16 about (8, 7) gives 22.63
        // + 1.
        side += std::sqrt(ox * ox + oy * oy);
    }
    // The fraction is cut before zoom applies, so 22.63 at zoom 2 gives 44, not 45. The range is
    // tested on the double, since a far pivot could exceed an int.
    const double n = std::nearbyint(std::floor(side) * zoom);
    return n >= 1 && n <= MaxSide ? int(n) : 0;
}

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
                 int pivotx,
                 int pivoty)
{
    // Takes the pivots as given; filling in the defaults first would add their rounding offset
    // (0.5 for an odd width) to the side.
    const int n = SquareSide(width, height, zoom, pivotx, pivoty);
    if (n == 0 || src.width() < width || src.height() < height || dst.isNull() || !std::isfinite(angle) ||
        !std::isfinite(opacity))
        return;
    if (pivotx == NoPivot)
        pivotx = roundEven(width / 2.0);
    if (pivoty == NoPivot)
        pivoty = roundEven(height / 2.0);

    const int x0 = roundEven(cx - n / 2.0);
    const int y0 = roundEven(cy - n / 2.0);
    // Negative when the square is smaller than the source: side 11 and width 16 give -3.
    const int mx = int(std::floor((n - width) / 2.0));
    const int my = int(std::floor((n - height) / 2.0));

    // These are the factors of a quarter turn, kept when the angle rounds to 90 at four decimals.
    double c = 0;
    double s = 1;
    if (fixed4(angle) != 90) {
        const double radians = angle * std::numbers::pi / 180.0;
        c = std::cos(radians);
        s = std::sin(radians);
    }
    // Divided, not multiplied, because the mapping runs from target to source: at zoom 2 and angle
    // 0, one target pixel is a step of 0.5 in the source.
    c = fixed4(c / zoom);
    s = fixed4(s / zoom);

    const QImage& source = src;
    const QImage& target = dst;
    const QRgb key = QRgb(keycolor) & 0xFFFFFF;
    const auto pixelOf = [&](const QImage& image, int x, int y) -> QRgb {
        return image.valid(x, y) ? image.pixel(x, y) & 0xFFFFFF : 0;
    };

    QImage square(n, n, QImage::Format_RGB32);
    for (int i = -mx; i < n - mx; ++i) {
        for (int j = -my; j < n - my; ++j) {
            const int X = mx + i;
            const int Y = my + j;
            const QRgb background = pixelOf(target, x0 + X, y0 + Y);
            QRgb result = background;
            const double sx = (i - pivotx) * c - (j - pivoty) * s + pivotx;
            const double sy = (i - pivotx) * s + (j - pivoty) * c + pivoty;
            const int ix = int(std::floor(sx));
            const int iy = int(std::floor(sy));
            if (sx >= 0 && ix + 1 < width && sy >= 0 && iy + 1 < height) {
                const double fx = sx - ix;
                const double fy = sy - iy;
                const std::array<QRgb, 4> neighbours = {pixelOf(source, ix, iy),
                                                        pixelOf(source, ix + 1, iy),
                                                        pixelOf(source, ix, iy + 1),
                                                        pixelOf(source, ix + 1, iy + 1)};
                // The weights add up to 1: fx 0.25 and fy 0.5 give 0.375, 0.125, 0.375, 0.125.
                const std::array<double, 4> area = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
                std::array<int, 3> channels{};
                for (int channel = 0; channel < 3; ++channel) {
                    const int shift = 8 * channel; // blue, green, red
                    double sum = 0;
                    for (int k = 0; k < 4; ++k) {
                        // A key-coloured neighbour counts as background, so the key colour does
                        // not bleed into the edges of the picture.
                        const double a = neighbours[k] == key ? 0 : opacity;
                        const double value = (neighbours[k] >> shift) & 0xFF;
                        const double back = (background >> shift) & 0xFF;
                        sum += (value * a + back * (1 - a)) * area[k];
                    }
                    // Opacity is only checked to be finite; at 2, a value of 200 over 100 sums to
                    // 300 and is cut to 255.
                    channels[channel] = std::clamp(roundEven(sum), 0, 255);
                }
                result = QRgb(channels[0] | (channels[1] << 8) | (channels[2] << 16));
            }
            square.setPixel(X, Y, 0xFF000000 | result);
        }
    }

    // Written back only inside the target; the parts of the square beyond its edges are dropped.
    for (int Y = 0; Y < n; ++Y) {
        const int y = y0 + Y;
        if (y < 0 || y >= dst.height())
            continue;
        for (int X = 0; X < n; ++X) {
            const int x = x0 + X;
            if (x >= 0 && x < dst.width())
                dst.setPixel(x, y, square.pixel(X, Y));
        }
    }
}

} // namespace StdImage
