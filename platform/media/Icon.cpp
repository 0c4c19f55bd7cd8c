#include "platform/media/Icon.h"

#include <cstddef>

#include "platform/media/Glyphs.h"
#include "platform/media/Picture.h"

namespace zorb {

namespace {
constexpr std::uint32_t kInk = kPalette[14];   // yellow
constexpr std::uint32_t kPaper = kPalette[0];  // black
constexpr int kCell = 16;                      // the cell: 8 dots at double width, 16 rows
// The character byte the game draws the crawler's head with (a solid smiling face). The console
// knows no game, so the byte is named here.
constexpr int kHeadGlyph = 2;
}  // namespace

std::vector<std::uint8_t> IconPixels(int size) {
  if (size < 1) return {};
  const Glyph& glyph = kCp437Glyphs[kHeadGlyph];
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  std::size_t i = 0;
  for (int y = 0; y < size; ++y) {
    const int row = y * kCell / size;
    for (int x = 0; x < size; ++x) {
      const int dot = x * kCell / size / 2;
      const bool lit = (glyph[row] & (0x80 >> dot)) != 0;
      const std::uint32_t colour = lit ? kInk : kPaper;
      rgba[i++] = static_cast<std::uint8_t>(colour >> 16);
      rgba[i++] = static_cast<std::uint8_t>(colour >> 8);
      rgba[i++] = static_cast<std::uint8_t>(colour);
      rgba[i++] = 0xFF;
    }
  }
  return rgba;
}

}  // namespace zorb
