// The ANSI renderer, read back through a terminal emulator: every frame must leave the terminal
// showing the page, cell by cell, glyph, filler and colours, whatever changed in between.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/Cp437.h"
#include "console/terminal/Renderer.h"
#include "tests/terminal/Vt.h"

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

// Checks that the emulator shows page with its top left corner at (top, left).
void ExpectShows(const Vt& vt, const Page& page, int top, int left, const std::string& when) {
  int wrong = 0;
  for (int row = 0; row < kRows && wrong < 5; ++row) {
    for (int cell = 0; cell < kCols && wrong < 5; ++cell) {
      int off = (row * kCols + cell) * 2;
      std::uint8_t code = page[off], attr = page[off + 1];
      for (int half = 0; half < 2; ++half) {
        Vt::Cell c = vt.At(top + row, left + cell * 2 + half);
        char32_t want =
            Vt::FirstCodePoint(half == 0 ? Renderer::Glyph(code) : Renderer::Filler(code));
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

TEST(Renderer, ALargerTerminalShowsThePageInItsMiddle) {
  Renderer r;
  r.Resize(101, 30);
  Page page = SamplePage();
  std::string out;
  r.Frame(page, out);
  Vt vt(30, 101);
  vt.Feed(out);
  ExpectShows(vt, page, 2, 10, "centred");
  EXPECT_EQ(vt.At(0, 0).bg, -1) << "outside the page the terminal keeps its own colours";

  Put(page, 1, 1, 'Q', 0x07);
  out.clear();
  r.Frame(page, out);
  vt.Feed(out);
  ExpectShows(vt, page, 2, 10, "centred, changed");
}

TEST(Renderer, ASmallTerminalAsksToBeEnlargedUntilItFits) {
  Renderer r;
  r.Resize(60, 20);
  Page page = SamplePage();
  std::string out;
  r.Frame(page, out);
  Vt vt(20, 60);
  vt.Feed(out);
  const std::string message(Renderer::kTooSmall);
  EXPECT_EQ(vt.Text(9, 14, 31), message);
  for (int row = 0; row < 20; ++row) {
    if (row == 9) continue;
    EXPECT_EQ(vt.Text(row, 0, 60), std::string(60, ' ')) << row;
  }

  // The game goes on underneath; the request stands and nothing is written.
  Put(page, 3, 3, 'Z', 0x0F);
  out.clear();
  r.Frame(page, out);
  EXPECT_EQ(out, "");

  // Too narrow even for the request: as much of it as fits.
  r.Resize(20, 5);
  out.clear();
  r.Frame(page, out);
  Vt narrow(5, 20);
  narrow.Feed(out);
  EXPECT_EQ(narrow.Text(2, 0, 20), message.substr(0, 20));

  // Large enough again: everything is drawn anew.
  r.Resize(80, 25);
  vt.Resize(25, 80);
  out.clear();
  r.Frame(page, out);
  vt.Feed(out);
  ExpectShows(vt, page, 0, 0, "enlarged");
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
