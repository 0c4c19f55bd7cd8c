/*
 * Checks the path from a text page to pixels: glyph bits, page rendering, the choice of rows to
 * draw again, scaling to a 4:3 area and PNG files. Tests that need a page write cells through a
 * Console on a quiet backend and pass its screen bytes to the renderer. Expected glyphs come from
 * a hex font file parsed here, and expected colours are written out by hand. The screenshot test
 * compares with a stored picture instead, so it also depends on the PNG reader.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "console/Cp437.h"
#include "platform/media/Glyphs.h"
#include "platform/media/Png.h"
#include "tests/platform/sdl/SdlTestSupport.h"

namespace zorb {
namespace {

// The glyph bits of unifont.hex, read here on their own.
std::map<char32_t, std::string> ReadUnifont() {
  std::map<char32_t, std::string> font;
  std::ifstream in(ZORBLING_UNIFONT_HEX);
  std::string line;
  while (std::getline(in, line)) {
    auto colon = line.find(':');
    // The text before the colon is the code point in hexadecimal, so 0041 becomes key 65. The rest
    // stays as hex text, to be cut into rows by the caller.
    font[static_cast<char32_t>(std::stoul(line.substr(0, colon), nullptr, 16))] =
        line.substr(colon + 1);
  }
  return font;
}

TEST(Glyphs, AreUnifontsGlyphsOfCodePage437AndByteZeroIsBlank) {
  auto font = ReadUnifont();
  ASSERT_GT(font.size(), 256u);
  for (int b = 1; b < 256; ++b) {
    // at() throws for a code point the font lacks, so a missing glyph fails the test instead of
    // passing as a blank one.
    const std::string& bits = font.at(Cp437ToUnicode(static_cast<std::uint8_t>(b)));
    // 32 hex digits are 16 rows of 8 pixels, two digits a row. A double-width glyph would have 64
    // and must stop here, before its rows are misread.
    ASSERT_EQ(bits.size(), 32u) << b;
    for (int r = 0; r < 16; ++r)
      EXPECT_EQ(kCp437Glyphs[b][r], std::stoul(bits.substr(r * 2, 2), nullptr, 16))
          << "byte " << b << " row " << r;
  }
  for (int r = 0; r < 16; ++r) EXPECT_EQ(kCp437Glyphs[0][r], 0);
}

TEST(RenderPage, DrawsEachGlyphPixelTwiceAsWideInItsColours) {
  test::QuietBackend b;
  Console con(b);
  con.PutCell(CellOffset(1, 1), 'A');
  con.PutAttr(CellOffset(1, 1), 0x1E);  // yellow on blue
  con.PutCell(CellOffset(25, 40), 219);
  con.PutAttr(CellOffset(25, 40), 0x74);  // red on light grey
  Image img = RenderPage(con.Screen().Bytes(), true);
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 400);
  struct Cell {
    int row, col, code;
    std::uint32_t fg, bg;
  };
  // The third cell is never written, so it shows what a fresh page holds. Its code 0 has no lit
  // pixels, which leaves only the black background to compare.
  const Cell cells[] = {{1, 1, 'A', 0xFFFF55, 0x0000AA},
                        {25, 40, 219, 0xAA0000, 0xAAAAAA},
                        {2, 1, 0, 0xAAAAAA, 0x000000}};
  for (const Cell& c : cells) {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        // Two picture columns share one glyph bit, the leftmost in the high bit: x 0 and 1 test
        // 0x80, x 14 and 15 test 0x01.
        bool on = kCp437Glyphs[c.code][y] & (0x80 >> (x / 2));
        EXPECT_EQ(img.At((c.col - 1) * 16 + x, (c.row - 1) * 16 + y), on ? c.fg : c.bg)
            << "cell " << c.row << "," << c.col << " pixel " << x << "," << y;
      }
    }
  }
}

// Which rows of cells are drawn again: one change at a time at the corners, edges and middle
// of the page, in the character or the attribute byte, and the blinking cells when the blink
// phase turns.
TEST(ChangedRows, FindsEveryChangedCellAndTheBlinkingOnesWhenThePhaseTurns) {
  struct Case {
    const char* what;
    int row, col;  // 1-based; 0: no cell changes
    bool attr;     // the attribute byte changes, else the character byte
    int blinkRow;  // 1-based row of a blinking cell; 0: none
    bool turn;     // the blink phase turns
    bool all;
    std::vector<int> rows;  // the rows that must be drawn (1-based)
  };
  const Case cases[] = {
      {"nothing", 0, 0, false, 0, false, false, {}},
      {"first column of the first row", 1, 1, false, 0, false, false, {1}},
      {"last column of the first row", 1, 40, false, 0, false, false, {1}},
      {"middle of the page", 13, 20, false, 0, false, false, {13}},
      {"first column of the last row", 25, 1, true, 0, false, false, {25}},
      {"last column of the last row", 25, 40, true, 0, false, false, {25}},
      {"last column of a middle row, attribute", 12, 40, true, 0, false, false, {12}},
      {"a blinking cell, the phase kept", 0, 0, false, 7, false, false, {}},
      {"a blinking cell, the phase turned", 0, 0, false, 7, true, false, {7}},
      {"the phase turned, nothing blinks", 0, 0, false, 0, true, false, {}},
      {"a change and a blinking row", 3, 40, false, 25, true, false, {3, 25}},
      {"all", 0, 0, false, 0, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageBytes shown{};
    for (std::size_t i = 0; i < shown.size(); i += 2) {
      shown[i] = ' ';
      shown[i + 1] = 0x07;
    }
    // Bit 7 of the attribute makes the cell blink. It is set before the page is copied, so both
    // pages hold it and it counts as no change by itself.
    if (c.blinkRow) shown[CellOffset(c.blinkRow, 40) + 1] = 0x8C;
    PageBytes page = shown;
    // A space becomes '!' or attribute 0x07 becomes 0x08. Bit 7 stays clear, so the changed cell
    // does not start to blink as well.
    if (c.row) ++page[CellOffset(c.row, c.col) + (c.attr ? 1 : 0)];
    // The shown page counts as drawn in the on phase, so passing !c.turn makes the two phases
    // differ exactly when the case turns it.
    std::array<bool, kRows> got = ChangedRows(page, !c.turn, shown, true, c.all);
    for (int row = 1; row <= kRows; ++row) {
      bool want = c.all || std::find(c.rows.begin(), c.rows.end(), row) != c.rows.end();
      EXPECT_EQ(got[row - 1], want) << "row " << row;
    }
  }
}

TEST(RenderPage, ABlinkingCellHidesItsForegroundInTheOffPhase) {
  test::QuietBackend b;
  Console con(b);
  con.PutCell(CellOffset(3, 3), 219);
  con.PutAttr(CellOffset(3, 3), 0x9C);  // blinking light red on blue
  EXPECT_TRUE(PageBlinks(con.Screen().Bytes()));
  Image shown = RenderPage(con.Screen().Bytes(), true);
  Image hidden = RenderPage(con.Screen().Bytes(), false);
  // Cell 3,3 starts at pixel 32,32, so 37,37 lies inside it. Code 219 is the full block, so any
  // pixel of the cell would show the foreground.
  EXPECT_EQ(shown.At(2 * 16 + 5, 2 * 16 + 5), 0xFF5555u);
  EXPECT_EQ(hidden.At(2 * 16 + 5, 2 * 16 + 5), 0x0000AAu);
  // The same colours as 0x9C with only the blink bit cleared.
  con.PutAttr(CellOffset(3, 3), 0x1C);
  EXPECT_FALSE(PageBlinks(con.Screen().Bytes()));
}

TEST(Stretch, KeepsColumnsExactAndBlendsOnlyAtRowEdges) {
  // A picture of 16-pixel bands, alternately white and black: at 640 x 480 each band is 19.2
  // rows high, so rows well inside a band keep its colour exactly.
  Image bands{640, 400, std::vector<std::uint32_t>(640 * 400)};
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) bands.pixels[y * 640 + x] = (y / 16) % 2 ? 0 : 0xFFFFFF;
  Image out = Stretch(bands, 640, 480);
  ASSERT_EQ(out.width, 640);
  ASSERT_EQ(out.height, 480);
  for (int band = 0; band < 25; ++band) {
    // Band 0 is sampled at row 9 and band 24 at row 470, far from the edges where neighbouring
    // bands may blend.
    int middle = static_cast<int>((band + 0.5) * 19.2);
    EXPECT_EQ(out.At(123, middle), band % 2 ? 0u : 0xFFFFFFu) << band;
  }
  for (int y = 0; y < 480; ++y)
    for (int x = 1; x < 640; ++x) ASSERT_EQ(out.At(x, y), out.At(0, y)) << x << "," << y;
}

TEST(Stretch, FactorAndLetterbox) {
  struct Case {
    int w, h;
    Rect rect;
    int factor;
  };
  // At 1920x1080 the height limits: 1080 * 4 / 3 is 1440, and the 480 columns left over split into
  // 240 on each side. The factors equal the larger of the two scales rounded up: 1440 / 640 is
  // 2.25 and 1080 / 400 is 2.7, giving 3.
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}, 2},       {1280, 960, {0, 0, 1280, 960}, 3},
      {1920, 1080, {240, 0, 1440, 1080}, 3}, {800, 1000, {0, 200, 800, 600}, 2},
      {320, 240, {0, 0, 320, 240}, 1},
  };
  for (const Case& c : cases) {
    Rect r = FourByThreeIn(c.w, c.h);
    EXPECT_EQ(r.x, c.rect.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.rect.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.w, c.rect.w) << c.w << "x" << c.h;
    EXPECT_EQ(r.h, c.rect.h) << c.w << "x" << c.h;
    EXPECT_EQ(SharpFactor(640, 400, r.w, r.h), c.factor) << c.w << "x" << c.h;
  }
}

TEST(Screenshot, OfTheFixturePageEqualsTheExpectedPicture) {
  test::QuietBackend b;
  Console con(b);
  test::DrawFixture(con);
  Image got = Screenshot(con.Screen().Bytes());
  Image want;
  std::string why;
  ASSERT_TRUE(ReadPng(ZORBLING_TEST_DATA "/fixture-page.png", want, why)) << why;
  // The sizes must match first, because the loop below indexes both pixel arrays by the length of
  // one.
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  int differ = 0;
  for (std::size_t i = 0; i < got.pixels.size(); ++i) differ += got.pixels[i] != want.pixels[i];
  if (differ) {
    WritePng("fixture-page.actual.png", got, why);
    ADD_FAILURE() << differ << " pixels differ; the picture made now is fixture-page.actual.png "
                  << "in the test folder (look at it before taking it as the expected one)";
  }
}

TEST(Png, WritesAndReadsBackThePicture) {
  // Six different colours on an uneven 3 x 2 grid, so swapped channels, rows or columns would show
  // up in the comparison.
  Image img{3, 2, {0x000000, 0xFF5555, 0x55FF55, 0x5555FF, 0xFFFFFF, 0xAA5500}};
  // The process id keeps test runs going on at the same time from overwriting each other's file.
  std::string path =
      ::testing::TempDir() + "zorbling-png-test-" + std::to_string(getpid()) + ".png";
  std::string why;
  ASSERT_TRUE(WritePng(path, img, why)) << why;
  Image back;
  ASSERT_TRUE(ReadPng(path, back, why)) << why;
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, img.pixels);
  EXPECT_FALSE(WritePng("/nonexistent-folder/x.png", img, why));
  EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace zorb
