// The 8 x 16 glyphs of the 256 character bytes, from the Unifont bitmap font. The table is
// generated at build time (tools/GlyphGen.cpp); each glyph is 16 pixel rows, top first, with
// the leftmost pixel in the high bit.
#pragma once

#include <array>
#include <cstdint>

namespace zorb {

using Glyph = std::array<std::uint8_t, 16>;

extern const std::array<Glyph, 256> kCp437Glyphs;

}  // namespace zorb
