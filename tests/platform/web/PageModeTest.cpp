// The screen the page's touch controls show their buttons for, told from small pages.
#include <gtest/gtest.h>

#include <string_view>

#include "console/Machine.h"
#include "platform/web/PageMode.h"

namespace zorb {
namespace {

// A blank page with text at row, column 1.
std::array<std::uint8_t, kPageBytes> PageWith(int row, std::string_view text) {
  TextScreen page;
  page.Fill(' ', 7);
  for (std::size_t i = 0; i < text.size(); ++i)
    page.PutCell(CellOffset(row, 1 + static_cast<int>(i)), static_cast<unsigned char>(text[i]));
  return page.Bytes();
}

TEST(PageMode, AGameAndALineOfTextComeBeforeWhatThePageShows) {
  auto board = PageWith(2, "| HI SCORES |");
  EXPECT_EQ(ModeOfPage(board, true, 0), WebMode::Game);
  EXPECT_EQ(ModeOfPage(board, false, 3), WebMode::Initials);
  EXPECT_EQ(ModeOfPage(board, false, 0), WebMode::Board);
}

TEST(PageMode, ThePageTellsTheScreensAroundTheGame) {
  struct Case {
    int row;
    std::string_view text;
    WebMode mode;
  };
  const Case cases[] = {
      {3, "ZORBLING", WebMode::Notice},
      {2, "| HI SCORES |", WebMode::Board},
      {22, "Sound (Y/N)?", WebMode::Question},
      {22, "Would You Like Continuous Fire(Y/N)?", WebMode::Question},
      {25, "       Press any key to continue", WebMode::Instructions},
      // The hint belongs to the instruction page only in the last row.
      {24, "Press any key to continue", WebMode::Notice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ModeOfPage(PageWith(c.row, c.text), false, 0), c.mode);
  }
}

}  // namespace
}  // namespace zorb
