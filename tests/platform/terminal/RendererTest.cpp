// The ANSI renderer, read back through a terminal emulator: every frame must leave the terminal
// showing the page, cell by cell, glyph, filler and colours, whatever changed in between.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "console/Cp437.h"
#include "platform/terminal/Renderer.h"
#include "tests/platform/terminal/Vt.h"

namespace zorb {
namespace {

using test::Vt;
using Page = std::array<std::uint8_t, kPageBytes>;

void Put(Page& p, int row, int col, std::uint8_t code, std::uint8_t attr) {
  int off = CellOffset(row, col);
  p[off] = code;
  p[off + 1] = attr;
}

// The terminal palette's index of each PC colour, by name: black, blue, green, cyan, red,
// magenta, brown (the terminal's dark yellow), light grey, then their bright forms.
constexpr int kPaletteIndexOf[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Checks that the emulator shows page with its top left corner at (top, left): two columns per
// cell, or in the 24-row layout one column per cell, rows 2 to 25 down the left and row 1 to
// their right on the top row; or, with a row left out (fold, counted from 0), every other row
// down the left from row 1.
// The glyphs are UTF-8's unless told otherwise.
void ExpectShows(const Vt& vt, const Page& page, int top, int left, const std::string& when,
                 Renderer::Layout layout = Renderer::Layout::Double, int fold = -1,
                 const GlyphSet& glyphs = GlyphSet::Utf8()) {
  const bool single = layout == Renderer::Layout::Single;
  int wrong = 0;
  for (int row = 0; row < kRows && wrong < 5; ++row) {
    if (row == fold) continue;
    for (int cell = 0; cell < kCols && wrong < 5; ++cell) {
      int off = (row * kCols + cell) * 2;
      std::uint8_t code = page[off], attr = page[off + 1];
      for (int half = 0; half < (single ? 1 : 2); ++half) {
        int at = !single ? top + row : fold >= 0 ? top + row - (row > fold) : top + row - (row > 0);
        int col = !single                ? left + cell * 2 + half
                  : fold < 0 && row == 0 ? left + kCols + cell
                                         : left + cell;
        Vt::Cell c = vt.At(at, col);
        char32_t want = Vt::FirstCodePoint(single      ? glyphs.Narrow(code)
                                           : half == 0 ? glyphs.Glyph(code)
                                                       : glyphs.Filler(code));
        bool ok = c.ch == want && c.fg == kPaletteIndexOf[attr & 0x0F] &&
                  c.bg == kPaletteIndexOf[(attr >> 4) & 0x07] && c.blink == ((attr & 0x80) != 0);
        if (!ok) {
          ++wrong;
          ADD_FAILURE() << when << ": row " << row + 1 << " cell " << cell + 1 << " half " << half
                        << ": code " << int(code) << " attr " << int(attr) << " shows U+"
                        << std::hex << static_cast<std::uint32_t>(c.ch) << " fg " << std::dec
                        << c.fg << " bg " << c.bg << " blink " << c.blink;
        }
      }
    }
  }
}

// All the text on the terminal, row by row, trimmed and joined with single spaces.
std::string Words(const Vt& vt, int rows, int cols) {
  std::string all;
  for (int row = 0; row < rows; ++row) {
    std::string line = vt.Text(row, 0, cols);
    std::size_t a = line.find_first_not_of(' '), b = line.find_last_not_of(' ');
    if (a == std::string::npos) continue;
    if (!all.empty()) all += ' ';
    all += line.substr(a, b - a + 1);
  }
  return all;
}

Page SamplePage() {
  Page p{};
  for (int i = 0; i < kPageBytes; i += 2) {
    p[i] = 32;
    p[i + 1] = 0x07;
  }
  // A framed box, a few pieces in colour, a blinking cell and every character byte once.
  Put(p, 2, 2, 201, 0x0E);
  for (int c = 3; c < 12; ++c) Put(p, 2, c, 205, 0x0E);
  Put(p, 2, 12, 187, 0x0E);
  Put(p, 3, 2, 186, 0x0E);
  Put(p, 3, 12, 186, 0x0E);
  Put(p, 4, 2, 192, 0x1F);
  Put(p, 4, 3, 196, 0x1F);
  Put(p, 4, 4, 217, 0x1F);
  Put(p, 5, 5, 127, 0x0A);
  Put(p, 5, 6, 2, 0x4C);
  Put(p, 5, 7, 219, 0x8D);
  Put(p, 5, 8, 221, 0x70);
  Put(p, 5, 9, 222, 0x70);
  for (int b = 0; b < 256; ++b) Put(p, 8 + b / 40, 1 + b % 40, static_cast<std::uint8_t>(b), 0x17);
  return p;
}

TEST(Renderer, AFirstFrameShowsTheWholePageAtDoubleWidth) {
  Renderer r;
  r.Resize(80, 25);
  Page page = SamplePage();
  std::string out;
  r.Frame(page, out);
  Vt vt(25, 80);
  vt.Feed(out);
  ExpectShows(vt, page, 0, 0, "first frame");
  EXPECT_EQ(vt.Text(1, 2, 22), "╔═══════════════════╗ ");
  EXPECT_EQ(vt.Text(3, 2, 6), "└───┘ ");
  EXPECT_EQ(vt.Text(4, 12, 8), "███  █  ");
}

TEST(Renderer, FillersJoinHorizontalStrokesAndBlocksAndLeaveTheRestBlank) {
  struct Case {
    int code;
    const char* glyph;
    const char* filler;
  };
  const Case cases[] = {
      {65, "A", " "},  {0, " ", " "},   {255, " ", " "}, {196, "─", "─"}, {218, "┌", "─"},
      {191, "┐", " "}, {197, "┼", "─"}, {180, "┤", " "}, {179, "│", " "}, {205, "═", "═"},
      {201, "╔", "═"}, {187, "╗", " "}, {199, "╟", "─"}, {198, "╞", "═"}, {215, "╫", "─"},
      {216, "╪", "═"}, {219, "█", "█"}, {220, "▄", "▄"}, {223, "▀", "▀"}, {176, "░", "░"},
      {221, "█", " "}, {222, " ", "█"}, {127, "⌂", " "}, {1, "☺", " "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Renderer::Glyph(static_cast<std::uint8_t>(c.code)), c.glyph) << c.code;
    EXPECT_EQ(Renderer::Filler(static_cast<std::uint8_t>(c.code)), c.filler) << c.code;
  }
}

// Where the terminal's character set is not UTF-8: ASCII stand-ins, with the same fillers.
TEST(Glyphs, AsciiStandsInForEveryCharacterBeyondIt) {
  struct Case {
    int code;
    const char* glyph;
    const char* filler;
  };
  const Case cases[] = {
      {65, "A", " "},  {0, " ", " "},   {255, " ", " "}, {196, "-", "-"}, {218, "+", "-"},
      {191, "+", " "}, {197, "+", "-"}, {180, "+", " "}, {179, "|", " "}, {205, "=", "="},
      {201, "+", "="}, {187, "+", " "}, {186, "|", " "}, {199, "+", "-"}, {198, "+", "="},
      {219, "#", "#"}, {220, "#", "#"}, {223, "#", "#"}, {176, ".", "."}, {177, ":", ":"},
      {178, "%", "%"}, {221, "#", " "}, {222, " ", "#"}, {254, "#", " "}, {127, "A", " "},
      {1, "o", " "},   {2, "O", " "},   {24, "^", " "},  {26, ">", " "},  {27, "<", " "},
      {140, "i", " "}, {153, "O", " "}, {157, "Y", " "}, {249, ".", " "}, {15, "*", " "},
  };
  const GlyphSet ascii = GlyphSet::Ascii();
  for (const Case& c : cases) {
    auto code = static_cast<std::uint8_t>(c.code);
    EXPECT_EQ(ascii.Glyph(code), c.glyph) << c.code;
    EXPECT_EQ(ascii.Filler(code), c.filler) << c.code;
  }
  for (int b = 0; b < 256; ++b) {
    auto code = static_cast<std::uint8_t>(b);
    for (std::string_view s : {ascii.Glyph(code), ascii.Filler(code), ascii.Narrow(code)}) {
      ASSERT_EQ(s.size(), 1u) << b;
      EXPECT_GE(s[0], 0x20) << b;
      EXPECT_LT(s[0], 0x7F) << b;
    }
    if (b >= 32 && b < 127) {
      EXPECT_EQ(ascii.Glyph(code), std::string(1, static_cast<char>(b)));
    }
  }
}

// A character set of one byte a character: its own byte where it has the character (here
// Latin-1), an ASCII stand-in where it does not, and never a byte a terminal might take for a
// control code.
TEST(Glyphs, AOneByteSetUsesItsOwnCharactersAndStandsInForTheRest) {
  GlyphSet latin1 = GlyphSet::OneByte([](char32_t cp) -> std::uint8_t {
    if (cp == 0x2500) return 0x9B;  // as if the set had the stroke among its control codes
    return cp <= 0xFF ? static_cast<std::uint8_t>(cp) : 0;
  });
  struct Case {
    int code;
    std::string glyph, filler;
  };
  const Case cases[] = {
      {140, "\xee", " "}, {129, "\xfc", " "}, {157, "\xa5", " "}, {250, "\xb7", " "},
      {196, "-", "-"},    {218, "+", "-"},    {1, "o", " "},      {127, "A", " "},
      {255, " ", " "},    {65, "A", " "},
  };
  for (const Case& c : cases) {
    auto code = static_cast<std::uint8_t>(c.code);
    EXPECT_EQ(latin1.Glyph(code), c.glyph) << c.code;
    EXPECT_EQ(latin1.Filler(code), c.filler) << c.code;
  }
}

// The locale the program runs in decides; one that is not installed counts by its name. The
// first of LC_ALL, LC_CTYPE and LANG that is set and not empty names it, whether or not it is
// installed (xx_XX is not; C and C.UTF-8 always are).
TEST(Glyphs, TheLocaleChoosesTheCharacterSet) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    bool utf8;
  };
  const char* kUtf8 = "xx_XX.UTF-8";
  const char* kLatin1 = "xx_XX.ISO-8859-1";
  const Case cases[] = {
      {"C", nullptr, nullptr, false},
      {"POSIX", nullptr, nullptr, false},
      {"C.UTF-8", nullptr, nullptr, true},
      {"xx_XX.UTF-8", nullptr, nullptr, true},
      {"xx_XX.utf8@euro", nullptr, nullptr, true},
      {"xx_XX.ISO-8859-1", nullptr, nullptr, false},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, nullptr, false},
      // The order, with locales that are not installed.
      {kUtf8, kLatin1, kLatin1, true},
      {kLatin1, kUtf8, kUtf8, false},
      {nullptr, kUtf8, kLatin1, true},
      {nullptr, kLatin1, kUtf8, false},
      {"", kUtf8, kLatin1, true},
      {"", "", kUtf8, true},
      // The order, with installed ones and ones that are not.
      {"C", "C.UTF-8", "C.UTF-8", false},
      {nullptr, "C.UTF-8", "C", true},
      {kLatin1, "C.UTF-8", "C.UTF-8", false},
      {"C.UTF-8", kLatin1, kLatin1, true},
      {nullptr, kUtf8, "C", true},
      {nullptr, kLatin1, "C.UTF-8", false},
  };
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    saved[var] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  auto set = [](const char* var, const char* value) {
    if (value)
      setenv(var, value, 1);
    else
      unsetenv(var);
  };
  for (const Case& c : cases) {
    set("LC_ALL", c.lcAll);
    set("LC_CTYPE", c.lcCtype);
    set("LANG", c.lang);
    GlyphSet glyphs = GlyphSet::OfLocale();
    EXPECT_EQ(glyphs.Glyph(196), c.utf8 ? "─" : "-")
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
  for (const auto& [var, value] : saved) set(var.c_str(), value ? value->c_str() : nullptr);
}

// Drawn in ASCII, every frame still shows the page, cell by cell, in both layouts, and not a
// byte beyond ASCII is written.
TEST(Renderer, InASCIIEveryFrameShowsThePageWithItsStandIns) {
  const GlyphSet ascii = GlyphSet::Ascii();
  for (auto [rows, layout] :
       {std::pair{25, Renderer::Layout::Double}, std::pair{24, Renderer::Layout::Single}}) {
    Renderer r;
    r.SetGlyphs(ascii);
    r.Resize(80, rows);
    Vt vt(rows, 80);
    Page page = SamplePage();
    std::mt19937 rng(99);
    for (int frame = 0; frame < 20; ++frame) {
      std::string out;
      r.Frame(page, out);
      for (char c : out) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "frame " << frame;
      vt.Feed(out);
      ExpectShows(vt, page, 0, 0, "frame " + std::to_string(frame), layout, -1, ascii);
      if (HasFailure()) return;
      for (int i = 0; i < 30; ++i) {
        int cell = static_cast<int>(rng() % (kRows * kCols));
        page[cell * 2] = static_cast<std::uint8_t>(rng());
      }
    }
  }
  Renderer r;
  r.SetGlyphs(ascii);
  r.Resize(80, 25);
  std::string out;
  r.Frame(SamplePage(), out);
  Vt vt(25, 80);
  vt.Feed(out);
  EXPECT_EQ(vt.Text(1, 2, 22), "+===================+ ");
  EXPECT_EQ(vt.Text(3, 2, 6), "+---+ ");
  EXPECT_EQ(vt.Text(4, 8, 12), "A O ###  #  ") << "the half blocks in their halves";
}

TEST(Renderer, LaterFramesWriteOnlyTheCellsThatChanged) {
  Renderer r;
  r.Resize(80, 25);
  Page page = SamplePage();
  std::string out;
  r.Frame(page, out);
  Vt vt(25, 80);
  vt.Feed(out);

  out.clear();
  r.Frame(page, out);
  EXPECT_EQ(out, "") << "nothing changed, nothing written";

  Put(page, 20, 10, 'x', 0x0C);
  Put(page, 20, 11, 'y', 0x0C);
  out.clear();
  r.Frame(page, out);
  EXPECT_EQ(out, "\x1b[20;19H\x1b[91mx y ") << "light red, as the terminal's bright red";
  vt.Feed(out);
  ExpectShows(vt, page, 0, 0, "two cells changed");
}

// Random changes, random colours: after every frame the terminal shows exactly the page.
TEST(Renderer, EveryFrameLeavesTheTerminalShowingThePage) {
  std::mt19937 rng(12345);
  Renderer r;
  r.Resize(80, 25);
  Vt vt(25, 80);
  Page page = SamplePage();
  std::string out;
  std::size_t total = 0;
  for (int frame = 0; frame < 200; ++frame) {
    int changes = frame % 10 == 0 ? 1000 : static_cast<int>(rng() % 40);
    for (int i = 0; i < changes; ++i) {
      int cell = static_cast<int>(rng() % (kRows * kCols));
      page[cell * 2] = static_cast<std::uint8_t>(rng());
      page[cell * 2 + 1] = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : page[cell * 2 + 1]);
    }
    out.clear();
    r.Frame(page, out);
    total += out.size();
    vt.Feed(out);
    ExpectShows(vt, page, 0, 0, "frame " + std::to_string(frame));
    if (HasFailure()) return;
  }
  EXPECT_GT(total, 0u);
}

// Over a slow link each frame brings no more than a limit: a whole page comes over in parts,
// each frame stopping after the cell that reaches the limit, until the terminal shows it all;
// and while the top rows change at every frame, by much more than a frame may bring, a change
// at the bottom still gets its turn, because each frame begins where the last one stopped.
TEST(Renderer, FramesWithALimitShowThePageInPartsAndEveryRowInTurn) {
  struct Case {
    int rows;
    Renderer::Layout layout;
  };
  for (Case c : {Case{25, Renderer::Layout::Double}, Case{24, Renderer::Layout::Single}}) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows");
    constexpr std::size_t kLimit = 200, kLongestCell = 40;
    Renderer r;
    r.Resize(80, c.rows);
    Vt vt(c.rows, 80);
    Page page = SamplePage();
    std::string out;
    int frames = 0;
    do {
      out.clear();
      r.Frame(page, out, kLimit);
      EXPECT_LE(out.size(), kLimit + kLongestCell) << "frame " << frames;
      vt.Feed(out);
      ++frames;
    } while (!r.Complete() && frames < 100);
    EXPECT_GT(frames, 5) << "the page came in parts";
    ExpectShows(vt, page, 0, 0, "the page in parts", c.layout);
    out.clear();
    r.Frame(page, out, kLimit);
    EXPECT_EQ(out, "") << "all of it was shown";

    // Three rows in changing colours, more than a frame may bring, at every frame.
    const int row = c.rows - 1, col = c.layout == Renderer::Layout::Single ? 20 : 40;
    int shownAt = -1;
    for (int frame = 0; frame < 12 && shownAt < 0; ++frame) {
      for (int top = 1; top <= 3; ++top)
        for (int cell = 1; cell <= kCols; ++cell)
          Put(page, top, cell, static_cast<std::uint8_t>('a' + (frame + top + cell) % 26),
              static_cast<std::uint8_t>(0x09 + (cell + frame) % 6));
      if (frame == 1) Put(page, kRows, 21, 'Z', 0x0C);
      out.clear();
      r.Frame(page, out, kLimit);
      vt.Feed(out);
      if (vt.At(row, col).ch == U'Z') shownAt = frame;
    }
    // The three rows take about 1,400 bytes: the bottom's turn comes within that many.
    EXPECT_GE(shownAt, 1) << "the bottom row's change never showed";
    EXPECT_LE(shownAt, 1 + 1400 / static_cast<int>(kLimit) + 1);
    for (int i = 0; i < 20 && !r.Complete(); ++i) {
      out.clear();
      r.Frame(page, out, kLimit);
      vt.Feed(out);
    }
    ExpectShows(vt, page, 0, 0, "once the changes stop", c.layout);
  }
}

TEST(Renderer, ALargerTerminalShowsThePageInItsMiddle) {
  Renderer r;
  r.Resize(101, 30);
  Page page = SamplePage();
  std::string out;
  r.Frame(page, out);
  Vt vt(30, 101);
  vt.Feed(out);
  ExpectShows(vt, page, 2, 10, "centred");
  EXPECT_EQ(vt.At(0, 0).bg, 0) << "outside the page the terminal is black too";
  EXPECT_EQ(vt.At(29, 100).bg, 0);

  Put(page, 1, 1, 'Q', 0x07);
  out.clear();
  r.Frame(page, out);
  vt.Feed(out);
  ExpectShows(vt, page, 2, 10, "centred, changed");
}

TEST(Renderer, TheLayoutFollowsTheTerminalsSize) {
  struct Case {
    int cols, rows;
    Renderer::Layout layout;
  };
  using L = Renderer::Layout;
  const Case cases[] = {
      {80, 25, L::Double},  {200, 60, L::Double},  {0, 0, L::Double},     {80, 24, L::Single},
      {120, 24, L::Single}, {79, 25, L::TooSmall}, {80, 23, L::TooSmall}, {79, 24, L::TooSmall},
  };
  for (const Case& c : cases) {
    Renderer r;
    r.Resize(c.cols, c.rows);
    EXPECT_EQ(r.GetLayout(), c.layout) << c.cols << " x " << c.rows;
    EXPECT_EQ(r.Shown(), c.layout != L::TooSmall);
  }
}

TEST(Renderer, TwentyFourRowsShowEveryRowOfThePageOneColumnPerCell) {
  Renderer r;
  r.Resize(80, 24);
  Page page = SamplePage();
  const char status[] = " 0000000 ..     ZORBLING";
  for (int c = 0; status[c]; ++c) Put(page, 1, c + 1, static_cast<std::uint8_t>(status[c]), 0x0B);
  Put(page, 1, 10, 127, 0x0A);
  Put(page, 1, 11, 127, 0x0A);
  const char bottom[] = "Press any key to begin";
  for (int c = 0; bottom[c]; ++c) Put(page, 25, 10 + c, static_cast<std::uint8_t>(bottom[c]), 0x0F);
  std::string out;
  r.Frame(page, out);
  Vt vt(24, 80);
  vt.Feed(out);
  ExpectShows(vt, page, 0, 0, "24 rows", Renderer::Layout::Single);
  EXPECT_EQ(vt.Text(0, 40, 24), " 0000000 ⌂⌂     ZORBLING") << "the status line, top right";
  EXPECT_EQ(vt.Text(23, 9, 22), bottom) << "the last row, bottom left";
  EXPECT_EQ(vt.Text(0, 1, 11), "╔═════════╗") << "row 2 of the page on the top row";
  EXPECT_EQ(vt.Text(3, 4, 5), "⌂☻█▌▐") << "half blocks are half blocks";
  EXPECT_EQ(vt.At(12, 60).bg, 0) << "the free half is black";

  Put(page, 1, 4, '7', 0x0B);
  Put(page, 20, 30, 'x', 0x0C);
  Put(page, 20, 32, 'y', 0x0C);
  out.clear();
  r.Frame(page, out);
  EXPECT_EQ(out, "\x1b[1;44H\x1b[96m7\x1b[19;30H\x1b[91mx\x1b[1Cy")
      << "only what changed, one column per cell";
  vt.Feed(out);
  ExpectShows(vt, page, 0, 0, "24 rows, changed", Renderer::Layout::Single);

  // Wider: the same, centred.
  r.Resize(100, 24);
  out.clear();
  r.Frame(page, out);
  Vt wide(24, 100);
  wide.Feed(out);
  ExpectShows(wide, page, 0, 10, "24 rows, centred", Renderer::Layout::Single);
}

// Random changes, random colours, in the 24-row layout: every frame shows exactly the page.
TEST(Renderer, EveryFrameOfTheTwentyFourRowLayoutShowsThePage) {
  std::mt19937 rng(777);
  Renderer r;
  r.Resize(80, 24);
  Vt vt(24, 80);
  Page page = SamplePage();
  std::string out;
  for (int frame = 0; frame < 100; ++frame) {
    int changes = frame % 10 == 0 ? 1000 : static_cast<int>(rng() % 40);
    for (int i = 0; i < changes; ++i) {
      int cell = static_cast<int>(rng() % (kRows * kCols));
      page[cell * 2] = static_cast<std::uint8_t>(rng());
      page[cell * 2 + 1] = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : page[cell * 2 + 1]);
    }
    out.clear();
    r.Frame(page, out);
    vt.Feed(out);
    ExpectShows(vt, page, 0, 0, "frame " + std::to_string(frame), Renderer::Layout::Single);
    if (HasFailure()) return;
  }
}

// A page in a frame whose top edge is row 1 (the title board's): in 24 rows the frame stays
// whole, row 1 on top of the rows it belongs to, and the lowest blank row inside the frame is
// left out. It stays left out while it stays blank; a status line in row 1 goes beside the
// field again.
TEST(Renderer, TwentyFourRowsKeepAFrameWholeByLeavingOutABlankRowInsideIt) {
  Page page{};
  for (int i = 0; i < kPageBytes; i += 2) {
    page[i] = 32;
    page[i + 1] = 0x07;
  }
  for (int c = 2; c < 40; ++c) {
    Put(page, 1, c, 196, 0x01);
    Put(page, 25, c, 196, 0x01);
  }
  Put(page, 1, 1, 218, 0x01);
  Put(page, 1, 27, 194, 0x01);
  Put(page, 1, 40, 191, 0x01);
  Put(page, 25, 1, 192, 0x01);
  Put(page, 25, 40, 217, 0x01);
  for (int row = 2; row <= 24; ++row) {
    Put(page, row, 1, 179, 0x01);
    Put(page, row, 40, 179, 0x01);
    if (row <= 20) Put(page, row, 27, 179, 0x01);
    if (row <= 20) Put(page, row, 5, static_cast<std::uint8_t>('A' + row), 0x0E);
  }
  const char banner[] = "Voreru Razoravi Presents";
  for (int c = 0; banner[c]; ++c) Put(page, 23, 8 + c, static_cast<std::uint8_t>(banner[c]), 0x03);

  Renderer r;
  r.Resize(80, 24);
  std::string out;
  r.Frame(page, out);
  Vt vt(24, 80);
  vt.Feed(out);
  ExpectShows(vt, page, 0, 0, "row 24 left out", Renderer::Layout::Single, 23);
  EXPECT_EQ(vt.Text(0, 0, 3), "┌──") << "the top edge on top";
  EXPECT_EQ(vt.Text(0, 40, 40), std::string(40, ' ')) << "nothing top right";
  EXPECT_EQ(vt.Text(23, 0, 2), "└─") << "the bottom edge at the bottom";

  // Something in the banner row: row 24 is still the one left out, and only the cell changed
  // is written.
  Put(page, 23, 4, '*', 0x0E);
  out.clear();
  r.Frame(page, out);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  vt.Feed(out);
  ExpectShows(vt, page, 0, 0, "banner row changed", Renderer::Layout::Single, 23);

  // Row 24 in use: row 22, the other blank row, is left out; only the rows between move.
  Put(page, 24, 10, 'x', 0x0C);
  out.clear();
  r.Frame(page, out);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[1;"), std::string::npos) << "the rows above stay where they are";
  vt.Feed(out);
  ExpectShows(vt, page, 0, 0, "row 22 left out", Renderer::Layout::Single, 21);
  // Row 24 blank again: row 22 stays left out, and nothing is drawn anew.
  Put(page, 24, 10, ' ', 0x07);
  out.clear();
  r.Frame(page, out);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  vt.Feed(out);
  ExpectShows(vt, page, 0, 0, "row 22 still left out", Renderer::Layout::Single, 21);

  // A page cleared to be drawn anew keeps the layout: nothing is drawn twice.
  {
    Renderer c;
    c.Resize(80, 24);
    Vt cv(24, 80);
    std::string o;
    c.Frame(page, o);
    cv.Feed(o);
    Page blank{};
    for (int i = 0; i < kPageBytes; i += 2) blank[i] = 32;
    o.clear();
    c.Frame(blank, o);
    EXPECT_EQ(o.find("\x1b[2J"), std::string::npos) << "cleared";
    cv.Feed(o);
    o.clear();
    c.Frame(page, o);
    EXPECT_EQ(o.find("\x1b[2J"), std::string::npos) << "drawn again";
    cv.Feed(o);
    ExpectShows(cv, page, 0, 0, "cleared and drawn again", Renderer::Layout::Single, 23);
  }

  // No blank row inside the frame, but a line across it (a divider above a panel of text):
  // the line is left out.
  {
    Page divided = page;
    for (int c = 2; c < 40; ++c) Put(divided, 21, c, 196, 0x01);
    Put(divided, 21, 1, 195, 0x01);
    Put(divided, 21, 40, 180, 0x01);
    for (int row = 22; row <= 24; ++row) Put(divided, row, 3, 'k', 0x0F);
    Renderer d;
    d.Resize(80, 24);
    std::string o;
    d.Frame(divided, o);
    Vt dv(24, 80);
    dv.Feed(o);
    ExpectShows(dv, divided, 0, 0, "the divider left out", Renderer::Layout::Single, 20);
  }

  // No blank row inside the frame: row 1 goes beside the field, as a status line does.
  Put(page, 22, 10, 'y', 0x0C);
  Page noFold = page;
  for (int row = 2; row <= 24; ++row) Put(noFold, row, 2, '.', 0x07);
  out.clear();
  r.Frame(noFold, out);
  vt.Feed(out);
  ExpectShows(vt, noFold, 0, 0, "nothing to leave out", Renderer::Layout::Single);

  // A status line in row 1: beside the field, as always.
  Page status = page;
  for (int c = 1; c <= 40; ++c) Put(status, 1, c, c == 17 ? 'Z' : ' ', 0x0B);
  out.clear();
  r.Frame(status, out);
  vt.Feed(out);
  ExpectShows(vt, status, 0, 0, "a status line", Renderer::Layout::Single);

  // At two columns per cell nothing is left out.
  Renderer wide;
  wide.Resize(80, 25);
  out.clear();
  wide.Frame(page, out);
  Vt big(25, 80);
  big.Feed(out);
  ExpectShows(big, page, 0, 0, "80 x 25");
}

// A framed page whose bottom rows fill and empty at random: after every frame the terminal
// shows the page, with the frame whole, whichever row is left out.
TEST(Renderer, EveryFrameOfAFramedPageIn24RowsShowsThePage) {
  std::mt19937 rng(4242);
  Page page{};
  for (int i = 0; i < kPageBytes; i += 2) page[i] = 32;
  for (int c = 1; c <= 40; ++c) {
    Put(page, 1, c, c == 1 ? 218 : c == 40 ? 191 : 196, 0x01);
    Put(page, 21, c, c == 1 ? 195 : c == 40 ? 180 : 196, 0x01);
    Put(page, 25, c, c == 1 ? 192 : c == 40 ? 217 : 196, 0x01);
  }
  for (int row = 2; row <= 24; ++row) {
    if (row == 21) continue;
    Put(page, row, 1, 179, 0x01);
    Put(page, row, 40, 179, 0x01);
  }
  Renderer r;
  r.Resize(80, 24);
  Vt vt(24, 80);
  std::set<int> leftOut;
  for (int frame = 0; frame < 200; ++frame) {
    int row = 2 + static_cast<int>(rng() % 23);
    if (row != 21) {
      bool fill = rng() % 2 == 0;
      for (int c = 2; c <= 39; ++c)
        Put(page, row, c, fill && rng() % 3 == 0 ? static_cast<std::uint8_t>('a' + rng() % 26) : 32,
            0x07);
    }
    std::string out;
    r.Frame(page, out);
    vt.Feed(out);
    leftOut.insert(r.RowLeftOut());
    ExpectShows(vt, page, 0, 0, "frame " + std::to_string(frame), Renderer::Layout::Single,
                r.RowLeftOut());
    EXPECT_EQ(vt.Text(0, 0, 1), r.RowLeftOut() >= 0 ? "┌" : "│") << frame;
    if (HasFailure()) return;
  }
  EXPECT_GT(leftOut.size(), 3u) << "the row left out moved about";
}

// Inside tmux, whose status line turns the common 80 x 24 window into an 80 x 23 pane, the
// message one row short says how to get the row back; elsewhere, and at other sizes, it does
// not.
TEST(Renderer, OneRowShortInsideTmuxTheMessageNamesTheFix) {
  struct Case {
    int cols, rows;
    bool tmux, named;
  };
  const Case cases[] = {{80, 23, true, true},
                        {120, 23, true, true},
                        {80, 23, false, false},
                        {80, 22, true, false},
                        {79, 23, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows) +
                 (c.tmux ? " in tmux" : ""));
    std::string message = Renderer::TooSmallText(c.cols, c.rows, c.tmux);
    EXPECT_EQ(message.find("tmux set status off") != std::string::npos, c.named) << message;
    EXPECT_EQ(message.find("taller") != std::string::npos, c.named) << message;
    Renderer r;
    r.SetInsideTmux(c.tmux);
    r.Resize(c.cols, c.rows);
    std::string out;
    r.Frame(SamplePage(), out);
    Vt vt(c.rows, c.cols);
    vt.Feed(out);
    EXPECT_EQ(Words(vt, c.rows, c.cols), message) << "whole, wrapped to the width";
  }
}

TEST(Renderer, ASmallTerminalSaysItsSizeAndTheSizeNeededUntilItFits) {
  struct Case {
    int cols, rows;
  };
  const Case cases[] = {{60, 20}, {79, 24}, {20, 5}, {30, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
    Renderer r;
    r.Resize(c.cols, c.rows);
    Page page = SamplePage();
    std::string out;
    r.Frame(page, out);
    Vt vt(c.rows, c.cols);
    vt.Feed(out);
    std::string message = Renderer::TooSmallText(c.cols, c.rows);
    EXPECT_NE(message.find(std::to_string(c.cols) + " x " + std::to_string(c.rows)),
              std::string::npos);
    EXPECT_NE(message.find("80 x 24"), std::string::npos);
    EXPECT_EQ(Words(vt, c.rows, c.cols), message) << "whole, wrapped to the width";

    // The game waits underneath; the message stands and nothing is written.
    Put(page, 3, 3, 'Z', 0x0F);
    out.clear();
    r.Frame(page, out);
    EXPECT_EQ(out, "");
  }

  // Large enough again: everything is drawn anew.
  Renderer r;
  r.Resize(60, 20);
  Page page = SamplePage();
  std::string out;
  r.Frame(page, out);
  r.Resize(80, 25);
  out.clear();
  r.Frame(page, out);
  Vt vt(25, 80);
  vt.Feed(out);
  ExpectShows(vt, page, 0, 0, "enlarged");
}

TEST(Renderer, WrappedTextBreaksAtSpacesAndCutsOnlyOverlongWords) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 80, {"one two three"}},
      {"  spaced   out  ", 6, {"spaced", "out"}},
      {"abcdefghij k", 4, {"abcd", "efgh", "ij k"}},
      {"", 10, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapText(c.text, c.width), c.lines) << c.text;
}

// The terminal's note: beside the field in 24 rows, below the page where there are rows, over
// the page's bottom rows only while they are blank.
TEST(Renderer, TheNoteGoesWhereThePageLeavesRoom) {
  const std::string note =
      "This terminal reports no key releases: only the arrows, Space and Insert work here.";
  Page blankBottom = SamplePage();
  Page fullBottom = SamplePage();
  for (int c = 1; c <= kCols; ++c) Put(fullBottom, 25, c, 196, 0x07);

  {
    Renderer r;
    r.Resize(80, 24);
    r.SetNote(note);
    std::string out;
    r.Frame(fullBottom, out);
    Vt vt(24, 80);
    vt.Feed(out);
    ExpectShows(vt, fullBottom, 0, 0, "beside", Renderer::Layout::Single);
    std::string beside;
    for (int row = 2; row < 6; ++row) beside += vt.Text(row, 41, 38) + "|";
    EXPECT_EQ(beside.substr(0, 78),
              "This terminal reports no key releases:|only the arrows, Space and Insert work|")
        << "wrapped to the free half, from the third row";
  }
  {
    Renderer r;
    r.Resize(80, 28);
    r.SetNote(note);
    std::string out;
    r.Frame(fullBottom, out);
    Vt vt(28, 80);
    vt.Feed(out);
    ExpectShows(vt, fullBottom, 1, 0, "below");
    std::string words = Words(vt, 28, 80);
    EXPECT_EQ(words.substr(words.size() - note.size()), note);
    EXPECT_EQ(vt.Text(26, 0, 80).substr(0, 5), " This") << "the row under the page";
  }
  {
    Renderer r;
    r.Resize(80, 25);
    r.SetNote(note);
    Vt vt(25, 80);
    std::string out;
    r.Frame(blankBottom, out);
    vt.Feed(out);
    std::vector<std::string> lines = WrapText(note, 78);
    ASSERT_EQ(lines.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      std::string text = vt.Text(23 + i, 0, 80);
      std::size_t at = text.find_first_not_of(' ');
      EXPECT_EQ(text.substr(at, lines[static_cast<std::size_t>(i)].size()), lines[i])
          << "over the blank last rows";
      EXPECT_EQ(vt.At(23 + i, 0).bg, 0);
    }
    EXPECT_EQ(vt.Text(1, 2, 22), "╔═══════════════════╗ ") << "the page above it";

    // The page takes its row back as soon as it writes there, and the note goes.
    out.clear();
    r.Frame(fullBottom, out);
    vt.Feed(out);
    ExpectShows(vt, fullBottom, 0, 0, "the row in use");
    out.clear();
    r.Frame(fullBottom, out);
    EXPECT_EQ(out, "");

    r.SetNote({});
    out.clear();
    r.Frame(blankBottom, out);
    vt.Feed(out);
    ExpectShows(vt, blankBottom, 0, 0, "no note");
  }
}

// A replay's line changes every second: beside the field or below the page, the new one is
// written over the old, with no redraw of the page; a note that wraps to more lines redraws.
TEST(Renderer, ANoteOfAsManyLinesIsWrittenOverTheOldOne) {
  struct Case {
    int cols, rows;
    int row, col;  // where the note's first line starts on the terminal
  };
  Page page = SamplePage();
  for (Case c : {Case{80, 24, 2, 41}, Case{80, 28, 26, 1}}) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
    Renderer r;
    r.Resize(c.cols, c.rows);
    r.SetNote("replay 16x 12:59");
    std::string out;
    r.Frame(page, out);
    Vt vt(c.rows, c.cols);
    vt.Feed(out);
    r.SetNote("replay 2x 13:00");
    out.clear();
    r.Frame(page, out);
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << "no redraw";
    EXPECT_LT(out.size(), 120u);
    vt.Feed(out);
    EXPECT_EQ(vt.Text(c.row, c.col, 17), "replay 2x 13:00  ") << "nothing of the old line left";
    ExpectShows(vt, page, c.rows == 24 ? 0 : 1, 0, "the page as it was",
                c.rows == 24 ? Renderer::Layout::Single : Renderer::Layout::Double);
    r.SetNote("replay: differs at line 12345, a longer line that the free half cannot hold whole");
    out.clear();
    r.Frame(page, out);
    if (c.rows == 24) {
      EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << "two lines now";
    }
  }
}

TEST(Renderer, AnInvalidatedFrameIsDrawnAnew) {
  Renderer r;
  r.Resize(80, 25);
  Page page = SamplePage();
  std::string out;
  r.Frame(page, out);
  r.Invalidate();
  out.clear();
  r.Frame(page, out);
  Vt vt(25, 80);
  vt.Feed("garbage all over the screen");
  vt.Feed(out);
  ExpectShows(vt, page, 0, 0, "redrawn");
}

}  // namespace
}  // namespace zorb
