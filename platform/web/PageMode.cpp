/*
 * Picks the page's mode by the first test that holds, so a game or a text entry wins over whatever
 * words are on the screen.
 */
#include "platform/web/PageMode.h"

#include <string>
#include <string_view>

namespace zorb {

namespace {

// The characters of row (1 to 25), without their attributes.
std::string RowText(const std::array<std::uint8_t, kPageBytes>& page, int row) {
  std::string text;
  // A cell is two bytes with the character first, so row 2, column 3 is byte (kCols + 3) * 2.
  for (int col = 0; col < kCols; ++col)
    text += static_cast<char>(page[static_cast<std::size_t>((row - 1) * kCols + col) * 2]);
  return text;
}

// Rows are searched one at a time, so words broken across two rows are not found.
bool PageHas(const std::array<std::uint8_t, kPageBytes>& page, std::string_view words) {
  for (int row = 1; row <= kRows; ++row)
    if (RowText(page, row).find(words) != std::string::npos) return true;
  return false;
}

}  // namespace

WebMode ModeOfPage(const std::array<std::uint8_t, kPageBytes>& page, bool inGame, int textEntry) {
  if (inGame) return WebMode::Game;
  if (textEntry > 0) return WebMode::Initials;
  if (PageHas(page, "(Y/N)?")) return WebMode::Question;
  if (RowText(page, kRows).find("Press any key to continue") != std::string::npos)
    return WebMode::Instructions;
  if (PageHas(page, "HI SCORES")) return WebMode::Board;
  return WebMode::Notice;
}

}  // namespace zorb
