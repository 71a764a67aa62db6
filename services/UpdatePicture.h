#pragma once

#include <QImage>
#include <QSize>

// The picture along the left edge of the update window: a blue band with two arrows turning in a circle
// above a box, drawn for the given size.
QImage UpdatePicture(const QSize& size);
