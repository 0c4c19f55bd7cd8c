// Code page 437, the character set of the text page.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zorb {

// The glyph of a character byte as a Unicode code point (byte 0 is a blank).
char32_t Cp437ToUnicode(std::uint8_t byte);
// The byte whose glyph is cp, or -1 when code page 437 has no such glyph.
int UnicodeToCp437(char32_t cp);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace zorb
