// The board of a new game: the sweep, one block per column, the status line and the blaster.
#include <gtest/gtest.h>

#include <array>

#include "tests/GameFixture.h"

namespace zorb {
namespace {

using testing::GameFixture;

TEST(BuildBoard, LeavesOneBlockPerColumnInTheDrawnRowAndCountsTheLowOnes) {
  for (std::uint32_t seed : {0u, 5u, 0x123456u, 0xFFFFFFu, 41u << 8 | 89u}) {
    GameFixture f;
    f.Put(CellOffset(13, 13), CellZorbHead, 3);  // whatever was there is swept away
    f.con.Rng().SetState(seed);
    Random draws;
    draws.SetState(seed);
    BuildBoard(f.g);

    int low = 0;
    for (int col = 1; col <= 40; ++col) {
      const int row = 3 + draws.Below(22);  // the drawn r is 2..23: row r + 1
      for (int r = 2; r <= 25; ++r) {
        const int off = CellOffset(r, col);
        if (r == row) {
          EXPECT_EQ(f.con.GetCell(off), CellBlock) << seed << " column " << col;
          EXPECT_EQ(f.con.GetAttr(off), f.Pal(PalBlock)) << seed << " column " << col;
        } else if (off != kHomeCell) {
          EXPECT_EQ(f.con.GetCell(off), CellEmpty) << seed << " " << r << "," << col;
        }
      }
      low += row >= 18 ? 1 : 0;
    }
    EXPECT_EQ(f.g.s.LowBlockCount, low) << seed;
    EXPECT_EQ(f.con.GetRandomState(), draws.State()) << seed;  // forty draws, no more
    EXPECT_EQ(f.con.GetCell(kHomeCell), CellBlaster);
    EXPECT_EQ(f.con.GetAttr(kHomeCell), f.Pal(PalBlaster));
    EXPECT_EQ(f.con.PausedCounts(), 40 * 3000);
  }
}

TEST(BuildBoard, WritesTheStatusLineWithTwoSpareIconsAndTheTitleInColours1To8) {
  GameFixture f;
  BuildBoard(f.g);
  std::string row1;
  for (int col = 1; col <= 40; ++col) row1 += static_cast<char>(f.con.ScreenCharAt(1, col));
  EXPECT_EQ(row1, std::string(" 0000000 \x7f\x7f     ZORBLING") + std::string(16, ' '));
  for (int col = 2; col <= 8; ++col) EXPECT_EQ(f.con.GetAttr(CellOffset(1, col)), f.Pal(PalStatus));
  // Columns 10 to 16 take the blaster's colour, so that later icons need no colour of their own.
  for (int col = 10; col <= 16; ++col)
    EXPECT_EQ(f.con.GetAttr(CellOffset(1, col)), f.Pal(PalBlaster)) << col;
  for (int col = 17; col <= 24; ++col) EXPECT_EQ(f.con.GetAttr(CellOffset(1, col)), col - 16);
  // The bar has gone: only the wiped columns' colour is left of it.
  EXPECT_EQ(f.con.GetAttr(CellOffset(1, 1)), f.Pal(PalZorb));
  EXPECT_EQ(f.con.GetAttr(CellOffset(12, 40)), f.Pal(PalZorb));
}

// At each column's pause the bar stands in the next column, the columns behind it are wiped
// and the columns ahead are as they were.
TEST(BuildBoard, TheBarOfZorbBodiesSweepsFromLeftToRight) {
  GameFixture f;
  for (int col = 1; col <= 40; ++col) f.Put(CellOffset(14, col), 'x');
  int column = 0;
  f.backend.onClock = [&] {
    ++column;
    for (int col = 1; col <= 40; ++col) {
      const int code = f.con.ScreenCharAt(14, col);
      if (col <= column) {
        EXPECT_TRUE(code == CellEmpty || code == CellBlock) << column << ":" << col;
      } else if (col == column + 1) {
        EXPECT_EQ(code, CellZorbBody) << column << ":" << col;
        EXPECT_EQ(f.con.ScreenCharAt(25, col), CellZorbBody) << column;
      } else {
        EXPECT_EQ(code, 'x') << column << ":" << col;
      }
    }
  };
  BuildBoard(f.g);
  EXPECT_EQ(column, 40);
  for (int off : f.OccupiedCells()) EXPECT_NE(f.con.GetCell(off), CellZorbBody) << off;
}

}  // namespace
}  // namespace zorb
