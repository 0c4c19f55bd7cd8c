// Builds the glyph table of the window from the Unifont bitmap font: for each of the 256
// character bytes, the 8 x 16 glyph of its code page 437 character.
//
// usage: zorbling_glyphgen UNIFONT.hex OUTPUT.cpp
//
// unifont.hex holds one glyph a line, "XXXX:" and the code point in hex, then the bitmap as hex
// digits, two per pixel row for an 8-pixel-wide glyph. A character missing from the font, or
// found only as a 16-pixel-wide glyph, stops the build: the picture would be wrong.
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "console/Cp437.h"

namespace {

bool ParseHexLine(const std::string& line, char32_t& cp, std::string& bits) {
  auto colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  try {
    cp = static_cast<char32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
  } catch (...) {
    return false;
  }
  bits = line.substr(colon + 1);
  while (!bits.empty() && (bits.back() == '\r' || bits.back() == ' ')) bits.pop_back();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: zorbling_glyphgen UNIFONT.hex OUTPUT.cpp\n";
    return 2;
  }
  std::set<char32_t> wanted;
  for (int b = 0; b < 256; ++b) wanted.insert(zorb::Cp437ToUnicode(static_cast<std::uint8_t>(b)));

  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "zorbling_glyphgen: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::map<char32_t, std::string> found;
  std::string line;
  while (std::getline(in, line)) {
    char32_t cp = 0;
    std::string bits;
    if (ParseHexLine(line, cp, bits) && wanted.count(cp)) found[cp] = bits;
  }

  std::array<std::array<unsigned, 16>, 256> rows{};
  for (int b = 0; b < 256; ++b) {
    char32_t cp = zorb::Cp437ToUnicode(static_cast<std::uint8_t>(b));
    auto it = found.find(cp);
    if (it == found.end()) {
      std::fprintf(stderr, "zorbling_glyphgen: U+%04X (byte %d) is not in %s\n",
                   static_cast<unsigned>(cp), b, argv[1]);
      return 1;
    }
    if (it->second.size() != 32) {
      std::fprintf(stderr, "zorbling_glyphgen: U+%04X (byte %d) is not an 8 x 16 glyph\n",
                   static_cast<unsigned>(cp), b);
      return 1;
    }
    for (int r = 0; r < 16; ++r) rows[b][r] = std::stoul(it->second.substr(r * 2, 2), nullptr, 16);
  }

  std::ofstream out(argv[2]);
  out << "// Generated at build time from " << argv[1] << " by zorbling_glyphgen.\n"
      << "#include \"platform/media/Glyphs.h\"\n\nnamespace zorb {\n\n"
      << "const std::array<Glyph, 256> kCp437Glyphs = {{\n";
  for (int b = 0; b < 256; ++b) {
    out << "    {{";
    for (int r = 0; r < 16; ++r) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02X", b == 0 ? 0u : rows[b][r]);  // byte 0 is blank
      out << buf << (r < 15 ? ", " : "");
    }
    out << "}},\n";
  }
  out << "}};\n\n}  // namespace zorb\n";
  if (!out) {
    std::cerr << "zorbling_glyphgen: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
