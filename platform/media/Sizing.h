// How the 640 x 400 picture is fitted to a window: the size the window opens at, and the
// enlargement that keeps the text sharp at any size.
//
// The picture is enlarged by the largest whole factor that fits, and the rest of the way (less
// than one more step) by repeating whole rows and columns, spread evenly, without blending: the
// glyphs keep the sixteen colours and crisp edges at every size, at the cost of some rows and
// columns of a glyph being one pixel thicker than their neighbours at sizes that are not whole
// multiples. (Blending that last step instead turns a quarter or more of the lit pixels of a
// text screen grey at the usual window sizes.)
#pragma once

#include <vector>

#include "platform/media/Picture.h"

namespace zorb {

// The scale the window opens at when none is asked for: the largest whole multiple of 640 x 480
// that fits the desktop's usable area (the screen less its panels), at least 1.
int DefaultScale(int usableWidth, int usableHeight);

// For each of the to pixels of one axis of the enlarged picture, the source pixel (of from)
// that it shows. Every source pixel is shown by floor(to / from) or one more pixels when the
// picture is enlarged (to >= from).
std::vector<int> ScaleMap(int from, int to);

// The picture enlarged to width x height as the window shows it.
Image Enlarge(const Image& picture, int width, int height);

}  // namespace zorb
