#pragma once

#include <QImage>
#include <QStringList>

// The built-in pictures of the icon set, drawn by code once per process: 16x16 cells on white, side by
// side in two strips 17 pixels high (numbers 1 to 68, then 69 to 89 and seven empty cells).
namespace IconArt {

// The 89 built-in names in number order (number = position + 1).
const QStringList& Names();
const QImage& Strip1();
const QImage& Strip2();

} // namespace IconArt
