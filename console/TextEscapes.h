// The ways text is written safely as text, in one place for every layer: hexadecimal digits,
// the escapes of a quoted text in a script (the recorder writes them, the script parser reads
// them), and messages that quote outside words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorb {

// The value of one hexadecimal digit, in either case, or -1 for a character that is none.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the two lowercase hexadecimal digits of byte.
void AppendHexByte(std::string& out, std::uint8_t byte);

// A quoted text in a script holds each byte as itself (from the blank to '~'), as a backslash
// and one letter for the bytes that have a name, or as \x and two hexadecimal digits. The
// named ones, which a byte is always written as:
struct NamedEscape {
  char letter;
  std::uint8_t byte;
};
inline constexpr NamedEscape kNamedEscapes[] = {
    {'r', 13}, {'b', 8}, {'t', 9}, {'e', 27}, {'\\', '\\'}, {'"', '"'},
};

// Appends byte as a quoted text writes it.
void AppendQuotedByte(std::string& out, std::uint8_t byte);

// One escape read back: the byte and how many characters after the backslash it took.
struct ReadEscapeResult {
  std::uint8_t byte = 0;
  std::size_t length = 0;
};
// Reads the escape whose backslash comes just before text: a named one, or x and two
// hexadecimal digits (in either case). Nothing when text starts with neither.
std::optional<ReadEscapeResult> ReadEscape(std::string_view text);

// text with control characters (C0, DEL and C1) and bytes that are not UTF-8 written as \xHH,
// so that a message quoting a script's words, a file name or an option cannot drive the
// terminal it is shown in.
std::string Printable(std::string_view text);

}  // namespace zorb
