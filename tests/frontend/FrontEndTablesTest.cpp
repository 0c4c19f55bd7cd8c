// The built-in tables against the board, credits and colours they must hold, written here as
// coordinates and runs rather than as the pictures the data is kept in.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "data/BuiltInTables.h"

namespace zorb {
namespace {

// The tests that read cells through Code and Colour check the table and the index functions
// together, with rows and columns counted from 1. The raw offsets in the next test tie both to the
// stored order.
int Code(int row, int col) { return kBoardLayout[BoardCodeIndex(row, col)]; }
int Colour(int row, int col) { return kBoardLayout[BoardColourIndex(row, col)]; }

// Each column takes 50 values, so column c starts at (40 - c) * 50: column 40 at 0 and column 1 at
// 1950. Within a group, row r has its colour at r - 1 and its code at 25 + r - 1. Raw offsets are
// used so that a change to the index functions cannot hide a change of order.
TEST(BoardLayout, StoredOrderRunsFromColumn40ToColumn1WithColoursBeforeCodes) {
  // The first group is column 40: 25 frame colours, then the codes from its top corner down.
  for (int i = 0; i < 25; ++i) EXPECT_EQ(kBoardLayout[i], 1) << i;
  EXPECT_EQ(kBoardLayout[25], 191);
  EXPECT_EQ(kBoardLayout[25 + 24], 217);
  // The last group is column 1, ending with its bottom corner.
  EXPECT_EQ(kBoardLayout[1950 + 25], 218);
  // 1950 + 25 + 24, the code of row 25 in column 1 and the last of 40 * 50 values.
  EXPECT_EQ(kBoardLayout[1999], 192);
}

// Row 25 leaves out columns 8 to 33, where the 26 characters of the instruction hint interrupt the
// line; the text test covers them.
TEST(BoardLayout, FrameLines) {
  struct Run {
    int row, firstCol, lastCol, code;
  };
  const Run runs[] = {
      {1, 1, 1, 218},  {1, 2, 27, 196},  {1, 28, 28, 194},  {1, 29, 39, 196},  {1, 40, 40, 191},
      {21, 1, 1, 195}, {21, 2, 27, 196}, {21, 28, 28, 193}, {21, 29, 39, 196}, {21, 40, 40, 180},
      {25, 1, 1, 192}, {25, 2, 7, 196},  {25, 34, 39, 196}, {25, 40, 40, 217},
  };
  for (const Run& r : runs) {
    for (int c = r.firstCol; c <= r.lastCol; ++c) {
      EXPECT_EQ(Code(r.row, c), r.code) << r.row << "," << c;
      EXPECT_EQ(Colour(r.row, c), 1) << r.row << "," << c;
    }
  }
  for (int row = 2; row <= 20; ++row)
    for (int col : {1, 28, 40}) EXPECT_EQ(Code(row, col), 179) << row << "," << col;
  // Column 28 is missing here because the divider ends at the junction in row 21, and the message
  // area below runs unbroken from column 2 to 39.
  for (int row = 22; row <= 24; ++row)
    for (int col : {1, 40}) EXPECT_EQ(Code(row, col), 179) << row << "," << col;
}

TEST(BoardLayout, TextsStandWhereTheyBelongInTheirColours) {
  struct Text {
    int row, col;
    std::string text;
    int colour;
  };
  const Text texts[] = {
      {25, 8, "Press 'I' For Instructions", 9},
      {2, 2, "ZORBLING", 14},
      {2, 30, "HI SCORES", 3},
      {18, 29, "Press", 7},
      {19, 29, "<space bar>", 7},
      {20, 29, "To Start", 7},
  };
  for (const Text& t : texts) {
    for (std::size_t i = 0; i < t.text.size(); ++i) {
      int col = t.col + static_cast<int>(i);
      EXPECT_EQ(Code(t.row, col), static_cast<unsigned char>(t.text[i])) << t.text << " " << i;
      EXPECT_EQ(Colour(t.row, col), t.colour) << t.text << " " << i;
    }
  }
}

TEST(BoardLayout, FieldHoldsExactlyTheThirtyThreeBlocks) {
  const std::set<std::pair<int, int>> blocks = {
      {2, 11},  {2, 19},  {3, 4},   {3, 27},  {4, 10},  {4, 18},  {6, 9},   {7, 24},  {8, 11},
      {8, 21},  {9, 2},   {9, 13},  {9, 18},  {10, 13}, {11, 15}, {11, 24}, {12, 7},  {12, 24},
      {13, 22}, {13, 23}, {14, 14}, {14, 26}, {14, 27}, {15, 15}, {15, 24}, {15, 27}, {16, 16},
      {16, 19}, {16, 24}, {17, 5},  {17, 6},  {18, 5},  {18, 26}};
  // A set drops duplicates, so a coordinate entered twice above would show up here as a smaller
  // count.
  ASSERT_EQ(blocks.size(), 33u);
  for (int row = 2; row <= 20; ++row) {
    for (int col = 2; col <= 27; ++col) {
      if (row == 2 && col <= 9) continue;  // the title
      bool block = blocks.count({row, col}) > 0;
      // Cells not in the set must be blank, so an extra block in the table fails as surely as a
      // missing one.
      EXPECT_EQ(Code(row, col), block ? 140 : 32) << row << "," << col;
      EXPECT_EQ(Colour(row, col), block ? 4 : 7) << row << "," << col;
    }
  }
}

TEST(BoardLayout, HighScoreCellsAndTheBlankPanel) {
  for (int row = 4; row <= 13; ++row) {
    for (int col = 29; col <= 39; ++col) {
      // The codes fall from 511 in column 29 to 501 in column 39, the same in each row. All lie
      // above 255, so they cannot be mistaken for character codes; the row alone tells the ten
      // entries apart.
      EXPECT_EQ(Code(row, col), 511 - (col - 29)) << row << "," << col;
      EXPECT_EQ(Colour(row, col), 8) << row << "," << col;
    }
  }
  // Every other panel cell and the message area are blanks in colour 7, except two cells at
  // the right of the panel's top rows.
  auto isText = [](int row, int col) {
    // The column limits follow the text lengths: "Press" ends in column 33, "To Start" in 36, and
    // "<space bar>" fills all eleven columns of row 19.
    return (row == 2 && col >= 30 && col <= 38) || (row >= 4 && row <= 13) ||
           (row == 18 && col <= 33) || (row == 19) || (row == 20 && col <= 36);
  };
  for (int row = 2; row <= 20; ++row) {
    for (int col = 29; col <= 39; ++col) {
      if (isText(row, col)) continue;
      EXPECT_EQ(Code(row, col), 32) << row << "," << col;
      bool grey = col == 39 && (row == 2 || row == 3);
      EXPECT_EQ(Colour(row, col), grey ? 8 : 7) << row << "," << col;
    }
  }
  for (int row = 22; row <= 24; ++row) {
    for (int col = 2; col <= 39; ++col) {
      EXPECT_EQ(Code(row, col), 32);
      EXPECT_EQ(Colour(row, col), 7);
    }
  }
}

TEST(CreditCodes, HoldTheCreditsInTheirSegments) {
  // Cell n of the scroll strip is credit code n - 37.
  auto text = [](int first, int last) {
    std::string s;
    // Cell 68, for example, reads code 31, the title's first letter. The ranges below join without
    // a gap from cell 37 to 133, which are codes 0 to 96.
    for (int cell = first; cell <= last; ++cell) s += static_cast<char>(kCreditCodes[cell - 37]);
    return s;
  };
  EXPECT_EQ(text(37, 66), "Voreru Razoravi Presents......");
  EXPECT_EQ(text(67, 67), " ");
  EXPECT_EQ(text(68, 75), "ZORBLING");
  EXPECT_EQ(text(76, 76), " ");
  EXPECT_EQ(text(77, 83), "...... ");
  EXPECT_EQ(text(84, 86), "by ");
  EXPECT_EQ(text(87, 101), "Voreru Razoravi");
  EXPECT_EQ(text(102, 109), " ...... ");
  EXPECT_EQ(text(110, 126), "MIT Licence, 2026");
  EXPECT_EQ(text(127, 133), " ..... ");
}

TEST(PageLineColours, OnePerInstructionLine) {
  // The count sizes this array, so raising it without adding values here compares the new lines
  // with 0, while lowering it below 19 stops the test from compiling.
  const std::int16_t expected[kPageLineCount] = {7,  14, 7, 10, 10, 10, 10, 7,  13, 13,
                                                 13, 13, 7, 11, 11, 11, 11, 11, 7};
  for (int i = 0; i < kPageLineCount; ++i) EXPECT_EQ(kPageLineColours[i], expected[i]) << i + 1;
}

}  // namespace
}  // namespace zorb
