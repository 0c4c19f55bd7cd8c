// The message-area banner through its cycle of 270 steps.
#include <gtest/gtest.h>

#include <string>

#include "data/BuiltInTables.h"
#include "tests/FrontEndTestSupport.h"

namespace zorb {
namespace {

using test::AttrAt;
using test::KeyedBackend;
using test::RowText;

struct BannerTest : ::testing::Test {
  KeyedBackend backend;
  Console con{backend};
  Game game{con};
  FrontEnd g{game};
  void SetUp() override {
    test::StartUpAtOnce(g, backend);
    ASSERT_EQ(FrontEndEntry(g), Screen::Attract);
  }
  // Makes steps until the banner has made n since FrontEndEntry.
  int steps = 0;
  void StepTo(int n) {
    while (steps < n) BannerStep(g), ++steps;
  }
  std::string Window() const { return RowText(con, 23, 3, 38); }
};

// The credits as the strip holds them from cell 37 on, with the blanks that follow.
std::string CreditsAndBlanks() {
  std::string s;
  for (int i = 0; i < 96; ++i) s += static_cast<char>(kCreditCodes[i]);
  return s + std::string(78, ' ');
}

TEST_F(BannerTest, PhasesOfTheCycle) {
  struct Case {
    int step;
    int phase;
  };
  const Case cases[] = {{1, 1},   {133, 1}, {134, 2}, {172, 2}, {173, 3}, {211, 3},
                        {212, 4}, {270, 4}, {271, 1}, {403, 1}, {404, 2}, {541, 1}};
  for (const Case& c : cases) {
    StepTo(c.step);
    EXPECT_EQ(g.fe.BannerPhase, c.phase) << "step " << c.step;
  }
}

TEST_F(BannerTest, CreditsScrollInFromTheRightAfterTheBoardsBlankRow) {
  const std::string strip = std::string(36, ' ') + CreditsAndBlanks();
  StepTo(1);
  EXPECT_EQ(Window(), std::string(36, ' '));
  StepTo(2);
  EXPECT_EQ(con.ScreenCharAt(23, 38), 'V');
  EXPECT_EQ(AttrAt(con, 23, 38), 5);
  EXPECT_EQ(RowText(con, 23, 3, 37), std::string(35, ' '));
  // Frame f shows strip cells f to f + 35.
  for (int frame : {3, 37, 60}) {
    StepTo(frame);
    EXPECT_EQ(Window(), strip.substr(frame - 1, 36)) << "frame " << frame;
  }
  // The colours follow the credits' segments.
  StepTo(75);                          // window cells 1..36 show strip cells 75..110
  EXPECT_EQ(AttrAt(con, 23, 3), 14);   // cell 75, the title's last letter
  EXPECT_EQ(AttrAt(con, 23, 5), 2);    // cell 77, the dots after the title
  EXPECT_EQ(AttrAt(con, 23, 37), 2);   // cell 109
  EXPECT_EQ(AttrAt(con, 23, 38), 12);  // cell 110, the rights notice
  for (int frame : {100, 132}) {
    StepTo(frame);
    EXPECT_EQ(Window(), strip.substr(frame - 1, 36)) << "frame " << frame;
  }
  StepTo(133);
  EXPECT_EQ(Window(), std::string(36, ' '));
  for (int col = 3; col <= 38; ++col) EXPECT_EQ(AttrAt(con, 23, col), 12);
}

TEST_F(BannerTest, KeyDiagramFireHintAndStartPrompt) {
  StepTo(134);
  EXPECT_EQ(RowText(con, 22, 15, 26), "Left \x18 Shift");
  EXPECT_EQ(AttrAt(con, 22, 15), 5);
  EXPECT_EQ(AttrAt(con, 22, 20), 15);
  EXPECT_EQ(RowText(con, 23, 3, 38), "\x1BNum Lock               Scroll Lock\x1A");
  EXPECT_EQ(AttrAt(con, 23, 3), 15);
  EXPECT_EQ(AttrAt(con, 23, 4), 10);
  EXPECT_EQ(AttrAt(con, 23, 38), 15);
  EXPECT_EQ(RowText(con, 24, 16, 24), "Alt \x19 Key");
  EXPECT_EQ(AttrAt(con, 24, 20), 15);
  EXPECT_EQ(AttrAt(con, 24, 24), 5);

  StepTo(172);
  EXPECT_EQ(RowText(con, 24, 16, 24), "Alt \x19 Key");
  StepTo(173);
  for (int row = 22; row <= 24; ++row) {
    std::string expected(38, ' ');
    if (row == 23) expected.replace(10, 17, "Caps Lock To Fire");
    EXPECT_EQ(RowText(con, row, 2, 39), expected) << row;
  }
  EXPECT_EQ(AttrAt(con, 23, 12), 4);
  // The message area is cleared on background 0 in the colour last set: the diagram's.
  EXPECT_EQ(AttrAt(con, 22, 2), 5);

  StepTo(212);
  EXPECT_EQ(RowText(con, 23, 2, 39),
            std::string(6, ' ') + "Press <space bar> to begin" + std::string(6, ' '));
  EXPECT_EQ(AttrAt(con, 23, 8), 13);
  EXPECT_EQ(AttrAt(con, 23, 33), 13);

  // The next scroll begins with the prompt in the window and moves it left.
  StepTo(270);
  const std::string prompt = RowText(con, 23, 3, 38);
  StepTo(271);
  EXPECT_EQ(Window(), prompt);
  StepTo(272);
  EXPECT_EQ(Window(), prompt.substr(1) + "V");
  EXPECT_EQ(AttrAt(con, 23, 7), 13);
}

TEST_F(BannerTest, DrawsNothingOutsideTheMessageArea) {
  DrawBoard(g);
  std::vector<std::uint8_t> before(con.Screen().Bytes().begin(), con.Screen().Bytes().end());
  StepTo(600);
  const auto& bytes = con.Screen().Bytes();
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 40; ++col) {
      if (row >= 22 && row <= 24 && col >= 2 && col <= 39) continue;
      int off = CellOffset(row, col);
      EXPECT_EQ(bytes[off], before[off]) << row << "," << col;
      EXPECT_EQ(bytes[off + 1], before[off + 1]) << row << "," << col;
    }
  }
}

}  // namespace
}  // namespace zorb
