#include "data/BuiltInTables.h"

#include <string_view>

#include "console/TextEscapes.h"

namespace zorb {

namespace {

// The board as it is seen, one text row per screen row. '#' is a field block (code 140), each
// run of '=' is one line of the high-score table (codes 511 down to 501 from left to right),
// the box-drawing characters stand for their code page 437 codes, and every other character
// is its own code.
constexpr std::string_view kBoardRows[25] = {
    "┌──────────────────────────┬───────────┐",  // 1
    "│ZORBLING #       #        │ HI SCORES │",  // 2
    "│  #                      #│           │",  // 3
    "│        #       #         │===========│",  // 4
    "│                          │===========│",  // 5
    "│       #                  │===========│",  // 6
    "│                      #   │===========│",  // 7
    "│         #         #      │===========│",  // 8
    "│#          #    #         │===========│",  // 9
    "│           #              │===========│",  // 10
    "│             #        #   │===========│",  // 11
    "│     #                #   │===========│",  // 12
    "│                    ##    │===========│",  // 13
    "│            #           ##│           │",  // 14
    "│             #        #  #│           │",  // 15
    "│              #  #    #   │           │",  // 16
    "│   ##                     │           │",  // 17
    "│   #                    # │Press      │",  // 18
    "│                          │<space bar>│",  // 19
    "│                          │To Start   │",  // 20
    "├──────────────────────────┴───────────┤",  // 21
    "│                                      │",  // 22
    "│                                      │",  // 23
    "│                                      │",  // 24
    "└──────Press 'I' For Instructions──────┘",  // 25
};

// The colour of every cell of kBoardRows, one hexadecimal digit per cell.
constexpr std::string_view kBoardColours[25] = {
    "1111111111111111111111111111111111111111",  // 1
    "1EEEEEEEE7477777774777777771733333333381",  // 2
    "1774777777777777777777777741777777777781",  // 3
    "1777777774777777747777777771888888888881",  // 4
    "1777777777777777777777777771888888888881",  // 5
    "1777777747777777777777777771888888888881",  // 6
    "1777777777777777777777747771888888888881",  // 7
    "1777777777477777777747777771888888888881",  // 8
    "1477777777774777747777777771888888888881",  // 9
    "1777777777774777777777777771888888888881",  // 10
    "1777777777777747777777747771888888888881",  // 11
    "1777774777777777777777747771888888888881",  // 12
    "1777777777777777777774477771888888888881",  // 13
    "1777777777777477777777777441777777777771",  // 14
    "1777777777777747777777747741777777777771",  // 15
    "1777777777777774774777747771777777777771",  // 16
    "1777447777777777777777777771777777777771",  // 17
    "1777477777777777777777777471777777777771",  // 18
    "1777777777777777777777777771777777777771",  // 19
    "1777777777777777777777777771777777777771",  // 20
    "1111111111111111111111111111111111111111",  // 21
    "1777777777777777777777777777777777777771",  // 22
    "1777777777777777777777777777777777777771",  // 23
    "1777777777777777777777777777777777777771",  // 24
    "1111111999999999999999999999999991111111",  // 25
};

// The credits as they scroll by; the last blank is cell 133, which the front end blanks anyway.
constexpr std::string_view kCredits =
    "Voreru Razoravi Presents...... ZORBLING ...... by Voreru Razoravi ...... "
    "MIT Licence, 2026 ..... ";

struct BoxGlyph {
  char32_t codePoint;
  std::int16_t code;
};
constexpr BoxGlyph kBoxGlyphs[] = {
    {U'─', 196}, {U'│', 179}, {U'┌', 218}, {U'┐', 191}, {U'└', 192},
    {U'┘', 217}, {U'├', 195}, {U'┤', 180}, {U'┬', 194}, {U'┴', 193},
};

constexpr std::int16_t kBlockCode = 140;

// Reading a row outside the few glyphs above is a mistake in the picture; throwing stops the
// compile-time evaluation and so the build.
constexpr std::int16_t BoxCode(char32_t cp) {
  for (const BoxGlyph& b : kBoxGlyphs)
    if (b.codePoint == cp) return b.code;
  throw "glyph without a code in the board picture";
}

constexpr std::array<std::int16_t, 40> RowCodes(std::string_view row) {
  std::array<std::int16_t, 40> codes{};
  int col = 0;
  int tableCell = 0;  // position in the row's run of high-score cells
  for (std::size_t i = 0; i < row.size(); ++col) {
    if (col == 40) throw "board row longer than 40 cells";
    auto byte = static_cast<unsigned char>(row[i]);
    if (byte < 0x80) {
      ++i;
      if (byte == '#')
        codes[col] = kBlockCode;
      else if (byte == '=')
        codes[col] = static_cast<std::int16_t>(511 - tableCell++);
      else
        codes[col] = byte;
    } else {
      // Box-drawing characters are three bytes of UTF-8.
      if ((byte & 0xF0) != 0xE0 || i + 2 >= row.size()) throw "unexpected UTF-8 in the board";
      char32_t cp = (static_cast<char32_t>(byte & 0x0F) << 12) |
                    (static_cast<char32_t>(static_cast<unsigned char>(row[i + 1]) & 0x3F) << 6) |
                    (static_cast<char32_t>(static_cast<unsigned char>(row[i + 2]) & 0x3F));
      i += 3;
      codes[col] = BoxCode(cp);
    }
  }
  if (col != 40) throw "board row shorter than 40 cells";
  return codes;
}

constexpr std::int16_t ColourDigit(char ch) {
  const int value = HexDigitValue(ch);
  if (value < 0) throw "colour that is not a hexadecimal digit";
  return static_cast<std::int16_t>(value);
}

constexpr std::array<std::int16_t, kBoardLayoutSize> StoredBoardLayout() {
  std::array<std::int16_t, kBoardLayoutSize> stored{};
  for (int row = 1; row <= 25; ++row) {
    std::array<std::int16_t, 40> codes = RowCodes(kBoardRows[row - 1]);
    std::string_view colours = kBoardColours[row - 1];
    if (colours.size() != 40) throw "colour row not 40 cells long";
    for (int col = 1; col <= 40; ++col) {
      stored[BoardCodeIndex(row, col)] = codes[col - 1];
      stored[BoardColourIndex(row, col)] = ColourDigit(colours[col - 1]);
    }
  }
  return stored;
}

constexpr std::array<std::int16_t, kCreditCodeCount> CreditCodes() {
  if (kCredits.size() != kCreditCodeCount) throw "the credits must be 97 characters";
  std::array<std::int16_t, kCreditCodeCount> codes{};
  for (int i = 0; i < kCreditCodeCount; ++i) codes[i] = static_cast<unsigned char>(kCredits[i]);
  return codes;
}

// Each column holds the ten lines of the high-score table or none of them, and no code above
// the first initial's: the board draws table cells by these two rules.
constexpr bool TableCellsAreWhole(const std::array<std::int16_t, kBoardLayoutSize>& stored) {
  for (int col = 1; col <= 40; ++col) {
    int cells = 0;
    for (int row = 1; row <= 25; ++row) {
      int code = stored[BoardCodeIndex(row, col)];
      if (code > 511) return false;
      cells += code >= kFirstTableCellCode;
    }
    if (cells != 0 && cells != 10) return false;
  }
  return true;
}

constexpr auto kStoredBoard = StoredBoardLayout();
static_assert(TableCellsAreWhole(kStoredBoard));
constexpr auto kCreditTable = CreditCodes();

}  // namespace

const std::array<std::int16_t, kPageLineCount> kPageLineColours = {
    7, 14, 7, 10, 10, 10, 10, 7, 13, 13, 13, 13, 7, 11, 11, 11, 11, 11, 7};

const std::array<std::int16_t, kCreditCodeCount> kCreditCodes = kCreditTable;

const std::array<std::int16_t, kBoardLayoutSize> kBoardLayout = kStoredBoard;

}  // namespace zorb
