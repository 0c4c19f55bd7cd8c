// How the page's characters are written to a terminal, in the character set it reads: for each
// code page 437 byte, its glyph and filler at two columns per cell, and its glyph at one column
// per cell.
//
// The filler carries on what runs across the whole cell: horizontal box-drawing strokes go on
// to the right (so frame lines join), full and shaded blocks fill both columns, and a half
// block is a full block in its one half. Everything else has a blank filler.
//
// Where the terminal's character set is not UTF-8, each character is written as that set's own
// byte where it has the character, and as an ASCII stand-in where it does not: lines as - = |,
// corners and junctions as +, blocks as #, the shades as . : %, and every other character as
// the nearest letter or sign (the blaster as A, the zorbs as o and O, accented letters without
// their accents).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zorb {

class GlyphSet {
 public:
  // UTF-8: every character as it is.
  static const GlyphSet& Utf8();
  // ASCII alone: a stand-in for every character beyond it.
  static GlyphSet Ascii();
  // A character set of one byte a character: encode gives the set's byte for a code point, or
  // 0 if it has none. Only bytes from 0xA0 up are taken (0x80 to 0x9F are control codes to
  // many terminals); the rest of the characters get their ASCII stand-ins.
  static GlyphSet OneByte(const std::function<std::uint8_t(char32_t)>& encode);
  // The character set of the locale the program runs in, from LC_ALL, LC_CTYPE or LANG. A
  // locale that is not installed counts by its name: UTF-8 if the name says so, else ASCII.
  static GlyphSet OfLocale();

  // The ASCII stand-in of a code page 437 byte (the byte itself from 32 to 126).
  static char AsciiStandIn(std::uint8_t code);

  std::string_view Glyph(std::uint8_t code) const { return glyph_[code]; }
  std::string_view Filler(std::uint8_t code) const { return filler_[code]; }
  std::string_view Narrow(std::uint8_t code) const { return narrow_[code]; }

 private:
  // encode gives the character of a code page 437 byte in the terminal's character set.
  explicit GlyphSet(const std::function<std::string(std::uint8_t)>& encode);

  std::array<std::string, 256> glyph_, filler_, narrow_;
};

}  // namespace zorb
