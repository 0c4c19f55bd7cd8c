// The program's icon, drawn from the game's own glyphs: the crawler's head, yellow on black,
// as one cell of the text page looks in the window.
#pragma once

#include <cstdint>
#include <vector>

namespace zorb {

// The icon at size x size pixels: row by row from the top, four bytes a pixel (red, green,
// blue, alpha), every pixel opaque. The head's 8 x 16 glyph is shown at double width, a 16 x 16
// square, and scaled to fill the icon; sizes that are multiples of 16 get whole, sharp dots.
// A size below 1 gives no pixels.
std::vector<std::uint8_t> IconPixels(int size);

}  // namespace zorb
