/*
 * Writes bytes in escaped form and reads escapes back. AppendQuotedByte and ReadEscape search the
 * same table of named escapes, which keeps the two directions in step. Printable handles messages
 * instead, and leaves well-formed UTF-8 as it is.
 */
#include "console/TextEscapes.h"

namespace zorb {

void AppendHexByte(std::string& out, std::uint8_t byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

void AppendQuotedByte(std::string& out, std::uint8_t byte) {
  // The names come first because the quote and the backslash are printable too, and would
  // otherwise go out bare.
  for (const NamedEscape& e : kNamedEscapes) {
    if (e.byte == byte) {
      out += '\\';
      out += e.letter;
      return;
    }
  }
  if (byte >= 32 && byte < 127) {
    out += static_cast<char>(byte);
  } else {
    out += "\\x";
    AppendHexByte(out, byte);
  }
}

std::optional<ReadEscapeResult> ReadEscape(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (const NamedEscape& e : kNamedEscapes)
    if (e.letter == text[0]) return ReadEscapeResult{e.byte, 1};
  if (text[0] != 'x' || text.size() < 3) return std::nullopt;
  const int hi = HexDigitValue(text[1]);
  const int lo = HexDigitValue(text[2]);
  if (hi < 0 || lo < 0) return std::nullopt;
  // For "x1bQ" the digits are 1 and 11, giving byte 27 and length 3; the Q is left to the caller.
  return ReadEscapeResult{static_cast<std::uint8_t>(hi * 16 + lo), 3};
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A whole UTF-8 sequence (no overlong forms, surrogates or values past U+10FFFF) stays.
    std::size_t len = c >= 0xC2 && c <= 0xDF   ? 2
                      : c >= 0xE0 && c <= 0xEF ? 3
                      : c >= 0xF0 && c <= 0xF4 ? 4
                                               : 0;
    // A sequence cut off by the end of the text is not whole, and the loop below then reads
    // nothing.
    bool whole = len > 0 && i + len <= text.size();
    for (std::size_t k = 1; whole && k < len; ++k)
      whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (whole) {
      auto c1 = static_cast<unsigned char>(text[i + 1]);
      if ((c == 0xC2 && c1 < 0xA0) || (c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) ||
          (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))
        whole = false;
    }
    if (whole) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out += "\\x";
      AppendHexByte(out, c);
      // Only one byte is consumed, so the bytes after it are judged afresh: C2 85 comes out as
      // \xc2\x85.
      ++i;
    }
  }
  return out;
}

}  // namespace zorb
