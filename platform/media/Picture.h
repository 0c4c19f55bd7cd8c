// The page as a picture, the way a colour monitor showed 40-column text: each cell's 8 x 16
// glyph drawn at double width (16 x 16 pixels), 640 x 400 in all, in the sixteen colours, then
// stretched to 4:3. Screenshots stretch it here, blending rows where they are stretched; the
// window enlarges it with sharp pixels (Sizing.h). Pixels are 0xRRGGBB in a 32-bit word (SDL's
// ARGB8888 with the alpha byte left 0).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "console/Machine.h"

namespace zorb {

inline constexpr int kPictureWidth = 640;
inline constexpr int kPictureHeight = 400;
inline constexpr int kShotWidth = 640;  // the 4:3 picture at scale 1
inline constexpr int kShotHeight = 480;

// The sixteen colours of the text page.
inline constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // row by row, top first

  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

using PageBytes = std::array<std::uint8_t, kPageBytes>;

// True if any cell has the blink bit (attribute bit 7) set.
bool PageBlinks(const PageBytes& page);

// The foreground of blinking cells is shown for this long, then hidden as long.
inline constexpr std::chrono::milliseconds kBlinkHalf{267};
// Whether blinking cells show their foreground at the moment since after the blinking began.
inline bool BlinkShownAfter(std::chrono::nanoseconds since) {
  return (since / kBlinkHalf) % 2 == 0;
}

// The rows of cells whose picture differs between shown (drawn in the blink phase shownBlink)
// and page (to be drawn in the phase blink): a cell that changed, or a blinking cell when the
// phase changed. With all, every row.
std::array<bool, kRows> ChangedRows(const PageBytes& page, bool blink, const PageBytes& shown,
                                    bool shownBlink, bool all);

// Draws the page into out (kPictureWidth x kPictureHeight pixels). Foreground bits 0-3,
// background bits 4-6; a cell with bit 7 shows its foreground only while blinkShown is true.
void RenderPage(const PageBytes& page, bool blinkShown, std::uint32_t* out);
// The same for the rows of cells first to last (0-based) only; the rest of out is untouched.
void RenderRows(const PageBytes& page, bool blinkShown, std::uint32_t* out, int first, int last);
Image RenderPage(const PageBytes& page, bool blinkShown);

// Stretches a picture to width x height the way screenshots are drawn: first an integer enlargement
// with sharp pixels, by the smallest factor that reaches the target in both directions, then a
// linear (bilinear) reduction to the target. Text stays crisp at any size while the 4:3 ratio
// is kept exactly.
Image Stretch(const Image& picture, int width, int height);

// The smallest integer factor of that first enlargement.
int SharpFactor(int fromWidth, int fromHeight, int toWidth, int toHeight);

// The page as a screenshot: the 4:3 picture at 640 x 480, the foreground of blinking cells shown.
Image Screenshot(const PageBytes& page);

// The largest rectangle of aspect 4:3 inside a width x height area, centred (letterboxed).
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};
Rect FourByThreeIn(int width, int height);

}  // namespace zorb
