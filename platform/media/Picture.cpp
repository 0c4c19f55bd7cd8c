/*
 * Draws a text page as pixels and fits the picture to other sizes. Page bytes come in pairs, a
 * character and its attribute, and each pair selects a glyph and two palette colours. Redrawing
 * can be limited to the rows that differ from what is shown. Stretching acts as a whole-number
 * enlargement followed by a smooth resize, but reads the source pixels directly and never builds
 * the enlarged picture.
 */
#include "platform/media/Picture.h"

#include <algorithm>
#include <cmath>

#include "platform/media/Glyphs.h"

namespace zorb {

bool PageBlinks(const PageBytes& page) {
  // Attributes sit at the odd offsets; their high bit marks a blinking cell.
  for (int i = 1; i < kPageBytes; i += 2)
    if (page[i] & 0x80) return true;
  return false;
}

std::array<bool, kRows> ChangedRows(const PageBytes& page, bool blink, const PageBytes& shown,
                                    bool shownBlink, bool all) {
  std::array<bool, kRows> changed{};
  for (int row = 0; row < kRows; ++row) {
    changed[row] = all;
    // Stops at the row's first difference. A change of blink phase alone counts only if the row
    // has a blinking cell.
    for (int i = row * kRowBytes; i < (row + 1) * kRowBytes && !changed[row]; i += 2)
      changed[row] = page[i] != shown[i] || page[i + 1] != shown[i + 1] ||
                     (blink != shownBlink && (page[i + 1] & 0x80));
  }
  return changed;
}

void RenderPage(const PageBytes& page, bool blinkShown, std::uint32_t* out) {
  RenderRows(page, blinkShown, out, 0, kRows - 1);
}

// Both first and last are drawn. out is the start of the whole picture, not of row first, so a
// partial redraw lands in place.
void RenderRows(const PageBytes& page, bool blinkShown, std::uint32_t* out, int first, int last) {
  for (int row = first; row <= last; ++row) {
    for (int col = 0; col < kCols; ++col) {
      std::uint8_t code = page[row * 80 + col * 2];
      std::uint8_t attr = page[row * 80 + col * 2 + 1];
      // The high bit is the blink flag, so the background has three bits: attribute 0x9E gives
      // background 1 and foreground 14, blinking. In the hidden phase the glyph takes its
      // background colour and vanishes.
      std::uint32_t bg = kPalette[(attr >> 4) & 7];
      std::uint32_t fg = (attr & 0x80) && !blinkShown ? bg : kPalette[attr & 15];
      const Glyph& g = kCp437Glyphs[code];
      for (int y = 0; y < 16; ++y) {
        std::uint32_t* p = out + static_cast<std::size_t>(row * 16 + y) * kPictureWidth + col * 16;
        std::uint8_t bits = g[y];
        for (int x = 0; x < 8; ++x) {
          std::uint32_t c = (bits & (0x80 >> x)) ? fg : bg;
          p[2 * x] = c;  // double width: each glyph pixel is two pixels wide
          p[2 * x + 1] = c;
        }
      }
    }
  }
}

Image RenderPage(const PageBytes& page, bool blinkShown) {
  Image img{kPictureWidth, kPictureHeight, {}};
  img.pixels.resize(static_cast<std::size_t>(kPictureWidth) * kPictureHeight);
  RenderPage(page, blinkShown, img.pixels.data());
  return img;
}

// The smallest enlargement that covers the target both ways: 640 x 400 into 1000 x 750 gives 2.
// The source sizes must be positive for the loop to reach a positive target.
int SharpFactor(int fromWidth, int fromHeight, int toWidth, int toHeight) {
  int n = 1;
  while (n * fromWidth < toWidth || n * fromHeight < toHeight) ++n;
  return n;
}

namespace {

// One axis of the stretch: for each target position, the two source pixels it blends and the
// weight of the second. Source pixels are those of the integer enlargement by n, mapped back
// to the original by dividing by n.
struct Tap {
  int a, b;
  float w;
};

std::vector<Tap> Taps(int from, int to, int n) {
  std::vector<Tap> taps(to);
  int big = from * n;
  for (int i = 0; i < to; ++i) {
    // Lines up pixel centres. With from 2, to 3 and n 2, the positions are about 0.17, 1.5 and
    // 2.83: the outer pixels blend a source pixel with itself, and only the middle one mixes two,
    // half and half.
    double s = (i + 0.5) * big / to - 0.5;
    // Near the edges the centre can fall outside the enlargement, and the clamp keeps both indexes
    // inside the source.
    s = std::clamp(s, 0.0, big - 1.0);
    int s0 = static_cast<int>(std::floor(s));
    int s1 = std::min(s0 + 1, big - 1);
    taps[i] = Tap{s0 / n, s1 / n, static_cast<float>(s - s0)};
  }
  return taps;
}

std::uint32_t Blend(std::uint32_t p, std::uint32_t q, float w) {
  // Equal colours pass through unchanged, which also spares the arithmetic in flat areas.
  if (p == q || w == 0.0f) return p;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    float a = static_cast<float>((p >> shift) & 0xFF);
    float b = static_cast<float>((q >> shift) & 0xFF);
    auto v = static_cast<std::uint32_t>(std::lround(a + (b - a) * w));
    out |= v << shift;
  }
  return out;
}

}  // namespace

// Blends across first, then down. The taps of each axis are worked out once, as they are the same
// for every row or column.
Image Stretch(const Image& picture, int width, int height) {
  int n = SharpFactor(picture.width, picture.height, width, height);
  std::vector<Tap> tx = Taps(picture.width, width, n);
  std::vector<Tap> ty = Taps(picture.height, height, n);
  Image out{width, height, {}};
  out.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t top =
          Blend(picture.At(tx[x].a, ty[y].a), picture.At(tx[x].b, ty[y].a), tx[x].w);
      std::uint32_t bottom =
          Blend(picture.At(tx[x].a, ty[y].b), picture.At(tx[x].b, ty[y].b), tx[x].w);
      out.pixels[static_cast<std::size_t>(y) * width + x] = Blend(top, bottom, ty[y].w);
    }
  }
  return out;
}

Image Screenshot(const PageBytes& page) {
  // Blinking text is drawn in its visible phase, so the result depends on the page alone.
  return Stretch(RenderPage(page, true), kShotWidth, kShotHeight);
}

Rect FourByThreeIn(int width, int height) {
  Rect r;
  // Cross-multiplying avoids fractions: 1920 x 1080 gives 1440 x 1080 at x 240, and 600 x 600
  // gives 600 x 450 at y 75.
  if (width * 3 >= height * 4) {  // wider than 4:3: bars left and right
    r.h = height;
    r.w = height * 4 / 3;
  } else {
    r.w = width;
    r.h = width * 3 / 4;
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

}  // namespace zorb
