// The front end's built-in tables: the colours of the instruction lines, the character codes of
// the credits that scroll through the banner, and the layout of the title board.
#pragma once

#include <array>
#include <cstdint>

namespace zorb {

inline constexpr int kPageLineCount = 19;
inline constexpr int kCreditCodeCount = 97;
inline constexpr int kBoardLayoutSize = 2000;

// Colour of instruction line i at index i - 1.
extern const std::array<std::int16_t, kPageLineCount> kPageLineColours;

// The credits as character codes: they become cells 37 to 133 of the banner's scroll strip.
extern const std::array<std::int16_t, kCreditCodeCount> kCreditCodes;

// The title board, 25 rows by 40 columns of (code, colour), in its stored order: one group of
// 50 values per screen column, from column 40 down to column 1, each group holding the colours
// of rows 1 to 25 and then their codes. A code above 500 marks a cell of the high-score table:
// 511 for the first initial of a line down to 501 for the last digit of its score.
extern const std::array<std::int16_t, kBoardLayoutSize> kBoardLayout;

inline constexpr int kFirstTableCellCode = 501;

// Where the colour and the code of row r, column c stand in kBoardLayout.
constexpr int BoardColourIndex(int row, int col) { return (40 - col) * 50 + (row - 1); }
constexpr int BoardCodeIndex(int row, int col) { return (40 - col) * 50 + 25 + (row - 1); }

}  // namespace zorb
