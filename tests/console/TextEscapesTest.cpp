// The shared text encodings: hexadecimal digits, the escapes of a script's quoted text and
// printable messages, each over every byte value.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/TextEscapes.h"

namespace zorb {
namespace {

// Checks the text encodings from both sides: what the writers produce is read back by the matching
// readers, over all 256 byte values where that is possible. The hexadecimal tests come first
// because the quoted form of an unnamed, unprintable byte rests on those digits. Tables of chosen
// cases then cover what a full sweep cannot, such as incomplete escapes and multi-byte UTF-8.
TEST(HexDigits, EveryCharacterHasItsValueOrNone) {
  const std::string_view lower = "0123456789abcdef";
  const std::string_view upper = "0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) {
    // Where char is signed, values from 128 up turn negative here, and they must still give -1.
    const char c = static_cast<char>(b);
    int expected = -1;
    if (auto at = lower.find(c); at != std::string_view::npos) expected = static_cast<int>(at);
    if (auto at = upper.find(c); at != std::string_view::npos) expected = static_cast<int>(at);
    EXPECT_EQ(HexDigitValue(c), expected) << b;
  }
}

TEST(HexDigits, EveryByteIsWrittenAsTwoLowercaseDigits) {
  for (int b = 0; b < 256; ++b) {
    std::string out = "x";
    AppendHexByte(out, static_cast<std::uint8_t>(b));
    ASSERT_EQ(out.size(), 3u) << b;
    // HexDigitValue takes both cases, so the sum below would not notice capitals.
    for (char c : out.substr(1)) EXPECT_FALSE(c >= 'A' && c <= 'F') << b;
    EXPECT_EQ(HexDigitValue(out[1]) * 16 + HexDigitValue(out[2]), b) << out;
  }
}

// Every byte is written with printable characters only, by its name where it has one, and
// reads back as itself.
TEST(QuotedText, EveryByteIsWrittenPrintablyAndReadsBackAsItself) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    std::string out;
    AppendQuotedByte(out, byte);
    ASSERT_FALSE(out.empty()) << b;
    for (char c : out) EXPECT_TRUE(c >= 32 && c < 127) << b << ": " << out;

    const NamedEscape* named = nullptr;
    for (const NamedEscape& e : kNamedEscapes)
      if (e.byte == byte) named = &e;
    // Names are tried first because the quote and the backslash are printable yet must still be
    // escaped.
    if (named) {
      EXPECT_EQ(out, (std::string{'\\', named->letter})) << b;
    } else if (b >= 32 && b < 127) {
      EXPECT_EQ(out, std::string(1, static_cast<char>(b)));
    } else {
      EXPECT_EQ(out.substr(0, 2), "\\x") << b;
    }

    // A byte written as itself has no escape to read. ReadEscape starts after the backslash, so
    // \xc8, four characters long, gives a length of 3.
    if (out[0] != '\\') continue;
    auto back = ReadEscape(std::string_view(out).substr(1));
    ASSERT_TRUE(back) << out;
    EXPECT_EQ(back->byte, byte) << out;
    EXPECT_EQ(back->length, out.size() - 1) << out;
  }
}

TEST(QuotedText, ReadsOnlyWholeEscapes) {
  struct Case {
    std::string_view text;  // what follows the backslash
    int byte;               // -1: no escape
    std::size_t length;
  };
  const Case cases[] = {
      {"r", 13, 1},     {"e...", 27, 1}, {"\"", '"', 1}, {"\\", '\\', 1}, {"xC8", 200, 3},
      {"xc8z", 200, 3}, {"x00", 0, 3},   {"", -1, 0},    {"q", -1, 0},    {"x4", -1, 0},
      {"xg0", -1, 0},   {"x0g", -1, 0},  {"0", -1, 0},   {"R", -1, 0},
  };
  for (const Case& c : cases) {
    auto back = ReadEscape(c.text);
    if (c.byte < 0) {
      EXPECT_FALSE(back) << c.text;
      // There is no value to look at after a refusal.
      continue;
    }
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(back->byte, c.byte) << c.text;
    EXPECT_EQ(back->length, c.length) << c.text;
  }
}

TEST(Printable, ShowsControlBytesAndBrokenUtf8Escaped) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  using namespace std::literals;
  // The literal with the zero byte is split because \x00b would be read as the single byte 0x0b,
  // and its sv suffix keeps the text after the zero. The pair c2 9b is well-formed UTF-8 for
  // U+009B, so being valid is not enough to be shown as is.
  const Case cases[] = {
      {"plain", "plain"},
      {"\x1b[2J", "\\x1b[2J"},
      {"a\x00"
       "b"sv,
       "a\\x00b"},
      {"caf\xc3\xa9 \xe2\x8c\x82", "caf\xc3\xa9 \xe2\x8c\x82"},  // whole UTF-8 stays
      {"\xc3", "\\xc3"},                                         // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                                // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                       // a surrogate
      {"\xc2\x9b", "\\xc2\\x9b"},                                // C1 control (CSI)
      {"\x7f", "\\x7f"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.text), c.shown);
}

}  // namespace
}  // namespace zorb
