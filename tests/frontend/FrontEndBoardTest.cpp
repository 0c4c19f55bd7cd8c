// DrawBoard and RefreshField: what the wipes leave on the page, the bar that runs ahead of
// them, and their pauses.
#include <gtest/gtest.h>

#include <vector>

#include "data/BuiltInTables.h"
#include "tests/FrontEndTestSupport.h"

namespace zorb {
namespace {

using test::AttrAt;
using test::KeyedBackend;
using test::RowText;

struct BoardFixture : ::testing::Test {
  KeyedBackend backend;
  Console con{backend};
  Game game{con};
  FrontEnd g{game};
  void SetUp() override { test::StartUpAtOnce(g, backend); }
};

using DrawBoardTest = BoardFixture;

TEST_F(DrawBoardTest, DefaultTableShowsBlankInitialsAndZeroScoresInGrey) {
  DrawBoard(g);
  for (int row = 4; row <= 13; ++row) {
    EXPECT_EQ(RowText(con, row, 29, 39), "    0000000") << row;
    for (int col = 29; col <= 39; ++col) EXPECT_EQ(AttrAt(con, row, col), 8) << row << "," << col;
  }
}

TEST_F(DrawBoardTest, NewestEntryIsDrawnInLightGreen) {
  auto& table = g.fe.HighScores;
  table[1] = {"ABC", " 0004000"};
  table[2] = {"DEF", " 0003000"};
  table[3] = {"xyz", " 0002000"};
  g.fe.NewestEntry = 3;
  DrawBoard(g);
  EXPECT_EQ(RowText(con, 4, 29, 39), "ABC 0004000");
  EXPECT_EQ(RowText(con, 5, 29, 39), "DEF 0003000");
  EXPECT_EQ(RowText(con, 6, 29, 39), "xyz 0002000");
  for (int row = 4; row <= 13; ++row)
    for (int col = 29; col <= 39; ++col)
      EXPECT_EQ(AttrAt(con, row, col), row == 6 ? 10 : 8) << row << "," << col;
}

TEST_F(DrawBoardTest, RewritesEveryCellOfThePage) {
  for (int off = 0; off < kPageBytes; off += 2) {
    con.PutCell(off, 0xB0);
    con.PutAttr(off, 0x4F);
  }
  DrawBoard(g);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 40; ++col) {
      int code = kBoardLayout[BoardCodeIndex(row, col)];
      if (code > 500) continue;  // the table, checked above
      EXPECT_EQ(con.ScreenCharAt(row, col), code) << row << "," << col;
      EXPECT_EQ(AttrAt(con, row, col), kBoardLayout[BoardColourIndex(row, col)])
          << row << "," << col;
    }
  }
  EXPECT_EQ(con.CursorRow(), 1);
  EXPECT_EQ(con.CursorCol(), 1);
  EXPECT_FALSE(con.CursorShown());
}

TEST_F(DrawBoardTest, WipeBarRunsOneColumnAheadFromRightToLeft) {
  // At each pause, the columns right of the bar are drawn and the bar fills the next one.
  std::vector<int> barColumns;
  std::vector<int> barColours;
  backend.onPause = [&](Console& c) {
    int bar = 0;
    for (int col = 1; col <= 40; ++col) {
      bool full = true;
      for (int row = 1; row <= 25; ++row) full = full && c.ScreenCharAt(row, col) == 1;
      if (full) bar = col;
    }
    barColumns.push_back(bar);
    barColours.push_back(AttrAt(c, 13, bar));
  };
  long long pausedBefore = con.PausedCounts();
  DrawBoard(g);
  ASSERT_EQ(barColumns.size(), 40u);
  for (int i = 0; i < 39; ++i) EXPECT_EQ(barColumns[i], 39 - i) << "pause " << i + 1;
  EXPECT_EQ(barColumns[39], 0);  // after column 1 no bar is left
  for (int i = 1; i < 39; ++i) EXPECT_EQ(barColours[i], barColours[0]);
  EXPECT_GE(barColours[0], 1);
  EXPECT_LE(barColours[0], 15);
  // 2500 counts after each of the columns 40 to 32, 3000 after each of the columns 31 to 1.
  EXPECT_EQ(con.PausedCounts() - pausedBefore, 9 * 2500 + 31 * 3000);
}

using RefreshFieldTest = BoardFixture;

TEST_F(RefreshFieldTest, LaysOneBlockPerColumnAndKeepsTitleAndPanel) {
  DrawBoard(g);
  for (std::uint32_t seed : {1u, 77u, 4242u, 999'999u, 16'000'000u}) {
    // Letters and blocks left anywhere in the field by an earlier crawl.
    for (int row = 2; row <= 20; ++row) con.PutCell(CellOffset(row, 2 + row), CellBlock);
    con.PutCell(CellOffset(20, 12), 'Z');
    std::vector<std::uint8_t> panelBefore(con.Screen().Bytes().begin(), con.Screen().Bytes().end());
    con.Rng().SetState(seed);
    long long pausedBefore = con.PausedCounts();
    RefreshField(g);
    EXPECT_EQ(con.PausedCounts() - pausedBefore, 2500 + 26 * 2000);
    // The draws in their order: the bar's colour, then one block row per column.
    Random draws;
    draws.SetState(seed);
    draws.Below(15);
    for (int col = 2; col <= 27; ++col) {
      int blockRow = draws.Below(17) + 2;
      if (col <= 9 && blockRow == 2) blockRow = 0;  // the title letter stands there instead
      for (int row = 2; row <= 20; ++row) {
        EXPECT_EQ(con.ScreenCharAt(row, col) == CellBlock, row == blockRow)
            << "seed " << seed << " at " << row << "," << col;
      }
    }
    EXPECT_EQ(RowText(con, 2, 2, 9), "ZORBLING");
    for (int col = 2; col <= 9; ++col) EXPECT_EQ(AttrAt(con, 2, col), 14);
    // Nothing outside the field changes.
    const auto& bytes = con.Screen().Bytes();
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 40; ++col) {
        if (row >= 2 && row <= 20 && col >= 2 && col <= 27) continue;
        int off = CellOffset(row, col);
        EXPECT_EQ(bytes[off], panelBefore[off]) << row << "," << col;
        EXPECT_EQ(bytes[off + 1], panelBefore[off + 1]) << row << "," << col;
      }
    }
  }
}

TEST_F(RefreshFieldTest, BlocksAreRedAndBlanksKeepTheBarsColour) {
  DrawBoard(g);
  con.Rng().SetState(12345);
  RefreshField(g);
  int barColour = -1;
  for (int col = 10; col <= 27; ++col) {
    for (int row = 3; row <= 20; ++row) {
      int attr = AttrAt(con, row, col);
      if (con.ScreenCharAt(row, col) == CellBlock) {
        EXPECT_EQ(attr, 4);
      } else {
        if (barColour < 0) barColour = attr;
        EXPECT_EQ(attr, barColour) << row << "," << col;
      }
    }
  }
  EXPECT_GE(barColour, 1);
  EXPECT_LE(barColour, 15);
}

}  // namespace
}  // namespace zorb
