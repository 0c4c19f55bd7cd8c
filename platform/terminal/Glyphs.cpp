#include "platform/terminal/Glyphs.h"

#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include <cctype>
#include <climits>
#include <cstdlib>

#include "console/Cp437.h"

namespace zorb {

namespace {

// The ASCII stand-ins of code page 437's characters 0 to 31, and 127 to 255.
constexpr std::string_view kLowStandIns = " oO****.#o#*****><|!PS=|^v><L-^v";
constexpr std::string_view kHighStandIns =
    "A"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    ".:%|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOOd8oen"
    "=+><()/~o..vn2# ";
static_assert(kLowStandIns.size() == 32 && kHighStandIns.size() == 129);

// Characters whose stroke runs on to the right, singly and doubly.
constexpr std::uint8_t kSingleStrokeRight[] = {192, 193, 194, 195, 196, 197, 199,
                                               208, 210, 211, 214, 215, 218};
constexpr std::uint8_t kDoubleStrokeRight[] = {198, 200, 201, 202, 203, 204, 205,
                                               206, 207, 209, 212, 213, 216};
constexpr std::uint8_t kSingleStroke = 196, kDoubleStroke = 205;
// Blocks and shades that fill the whole cell.
constexpr std::uint8_t kWholeCell[] = {176, 177, 178, 219, 220, 223};
constexpr std::uint8_t kFullBlock = 219, kLeftHalf = 221, kRightHalf = 222;

// A code page 437 byte's code point as the terminal should get it: a no-break space would only
// confuse it.
char32_t CodePointOf(std::uint8_t code) {
  char32_t cp = Cp437ToUnicode(code);
  return cp == 0xA0 ? U' ' : cp;
}

// Whether a locale's name (language_territory.codeset@modifier) names UTF-8.
bool NamesUtf8(std::string_view name) {
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
  std::string plain;
  for (char c : codeset)
    if (c != '-' && c != '_')
      plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return plain == "utf8";
}

// The locale's name for character types, as the C library picks it from the environment.
std::string_view LocaleName() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* v = std::getenv(var); v && *v) return v;
  return "C";
}

}  // namespace

GlyphSet::GlyphSet(const std::function<std::string(std::uint8_t)>& encode) {
  for (int b = 0; b < 256; ++b) {
    glyph_[b] = encode(static_cast<std::uint8_t>(b));
    narrow_[b] = glyph_[b];
    filler_[b] = " ";
  }
  for (std::uint8_t b : kSingleStrokeRight) filler_[b] = glyph_[kSingleStroke];
  for (std::uint8_t b : kDoubleStrokeRight) filler_[b] = glyph_[kDoubleStroke];
  for (std::uint8_t b : kWholeCell) filler_[b] = glyph_[b];
  // The half blocks fill one half of the cell: exactly one of the two columns.
  glyph_[kLeftHalf] = glyph_[kFullBlock];
  glyph_[kRightHalf] = " ";
  filler_[kRightHalf] = glyph_[kFullBlock];
}

const GlyphSet& GlyphSet::Utf8() {
  static const GlyphSet set([](std::uint8_t code) {
    std::string s;
    AppendUtf8(s, CodePointOf(code));
    return s;
  });
  return set;
}

char GlyphSet::AsciiStandIn(std::uint8_t code) {
  if (code < 32) return kLowStandIns[code];
  if (code < 127) return static_cast<char>(code);
  return kHighStandIns[code - 127];
}

GlyphSet GlyphSet::Ascii() {
  return GlyphSet([](std::uint8_t code) { return std::string(1, AsciiStandIn(code)); });
}

GlyphSet GlyphSet::OneByte(const std::function<std::uint8_t(char32_t)>& encode) {
  return GlyphSet([&encode](std::uint8_t code) {
    char32_t cp = CodePointOf(code);
    if (cp < 0x80) return std::string(1, static_cast<char>(cp));
    std::uint8_t byte = encode(cp);
    if (byte >= 0xA0) return std::string(1, static_cast<char>(byte));
    return std::string(1, AsciiStandIn(code));
  });
}

GlyphSet GlyphSet::OfLocale() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (!locale) return NamesUtf8(LocaleName()) ? Utf8() : Ascii();
  std::string_view codeset = nl_langinfo_l(CODESET, locale);
  if (NamesUtf8(std::string(".") + std::string(codeset))) {
    freelocale(locale);
    return Utf8();
  }
  locale_t before = uselocale(locale);
  GlyphSet set = OneByte([](char32_t cp) -> std::uint8_t {
    char out[MB_LEN_MAX];
    mbstate_t state{};
    std::size_t n = wcrtomb(out, static_cast<wchar_t>(cp), &state);
    return n == 1 ? static_cast<std::uint8_t>(out[0]) : 0;
  });
  uselocale(before);
  freelocale(locale);
  return set;
}

}  // namespace zorb
