// The page as text: as glyphs and as bytes, each under a header line naming the pass and the
// poll, and the CRC-32 of the byte dump that scripts and recordings compare.
#pragma once

#include <string>

#include "console/Console.h"

namespace zorb {

// "screen passes=P polls=Q", then the 25 rows of 40 characters in UTF-8.
std::string DumpGlyphs(const Console& con);
// "hex passes=P polls=Q", then the 25 rows of 40 cells, each its code and colour bytes as four
// lowercase hex digits, the cells of a row separated by one space.
std::string DumpHex(const Console& con);
// The CRC-32 of DumpHex's text, header and newlines included, as 8 lowercase hex digits.
std::string HexCrc(const Console& con);

}  // namespace zorb
