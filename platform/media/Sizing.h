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
// whose window, with its frame (the window manager's borders and title bar: frameWidth and
// frameHeight in all), fits the desktop's usable area (the screen less its panels). 0 when not
// even 640 x 480 fits: the window then opens fullscreen.
int DefaultScale(int usableWidth, int usableHeight, int frameWidth = 0, int frameHeight = 0);

// Whether a window at place (its inside, without the frame) lies wholly within one of the
// screens (their usable areas).
bool PlaceFits(const Rect& place, const std::vector<Rect>& screens);

// For each of the to pixels of one axis of the enlarged picture, the source pixel (of from)
// that it shows. Every source pixel is shown by floor(to / from) or one more pixels when the
// picture is enlarged (to >= from).
std::vector<int> ScaleMap(int from, int to);

// The picture enlarged to width x height as the window shows it.
Image Enlarge(const Image& picture, int width, int height);

}  // namespace zorb
