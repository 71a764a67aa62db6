#pragma once

#include <QPixmap>
#include <QSize>

// The stick installer's own pictures, drawn once by code: the tall picture left of the pages and the logo
// in the header.
namespace VorlundPictures {

QPixmap Background(const QSize& size);
QPixmap Logo(const QSize& size);

} // namespace VorlundPictures
