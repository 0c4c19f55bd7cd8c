/*
 * Both dumps walk the text page cell by cell, the character byte at an even offset and the
 * attribute byte right after it. The header's pass and poll counts are part of the text, so the
 * same page reached at another step gives another dump, and HexCrc hashes that dump rather than
 * the raw page.
 */
#include "console/PageDump.h"

#include <cstdio>

#include "console/Cp437.h"
#include "console/Crc32.h"
#include "console/TextEscapes.h"

namespace zorb {

namespace {

std::string Header(const char* name, const Console& con) {
  return std::string(name) + " passes=" + std::to_string(con.Passes()) +
         " polls=" + std::to_string(con.Polls()) + "\n";
}

}  // namespace

std::string DumpGlyphs(const Console& con) {
  std::string out = Header("screen", con);
  const auto& bytes = con.Screen().Bytes();
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col)
      AppendUtf8(out, Cp437ToUnicode(bytes[row * kRowBytes + col * 2]));
    out += '\n';
  }
  return out;
}

std::string DumpHex(const Console& con) {
  std::string out = Header("hex", con);
  const auto& bytes = con.Screen().Bytes();
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      if (col > 0) out += ' ';
      for (int b = 0; b < 2; ++b) AppendHexByte(out, bytes[row * kRowBytes + col * 2 + b]);
    }
    out += '\n';
  }
  return out;
}

std::string HexCrc(const Console& con) {
  char buf[16];
  // The cast matches %lx, which takes an unsigned long.
  std::snprintf(buf, sizeof buf, "%08lx", static_cast<unsigned long>(Crc32(DumpHex(con))));
  return buf;
}

}  // namespace zorb
