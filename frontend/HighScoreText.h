// The high-score table as text, and the table's rules, without any file or storage: the file
// store and the browser's store share them.
//
// The text is a first line naming the format and its version, then the ten entries best first,
// one a line: the score text (8 characters, as the board shows it), a blank, and the initials
// in double quotes. Inside the quotes a character from ! to ~ other than " and \ stands for
// itself, as does the blank; \" and \\ stand for " and \, and \xHH for any other character
// code of the page. Every line ends with a line feed:
//
//   zorbling high scores 1
//    0012040 "ABC"
//    0000950 "x\x82 "
//    0000000 "   "
//   ...
#pragma once

#include <string>
#include <string_view>

#include "frontend/HighScoreStore.h"

namespace zorb {

inline constexpr std::string_view kHighScoreFormat = "zorbling high scores";
inline constexpr int kHighScoreVersion = 1;
// No line of a table is longer than this; a longer one is not a table's.
inline constexpr std::size_t kHighScoreLineMax = 64;
// Nor is any table file larger.
inline constexpr std::size_t kHighScoreTextMax = 1024;

// Ten entries of three blank initials and a score of 0.
HighScoreTable StartingHighScores();

// True for the score texts the game makes: a blank and 7 digits, or 8 digits without a leading
// 0 for scores of 10,000,000 or more. Compared as text, they order as the scores do.
bool IsScoreText(std::string_view text);

// The place (1 to 10) a new score takes: below the entries equal to it. 0 when it is not
// greater than entry 10 and so does not enter.
int PlaceFor(const HighScoreTable& table, std::string_view scoreText);

// Inserts entry at its place, moving the entries below it down and dropping the old entry 10.
// Returns the place, or 0 (and leaves the table alone) when the score does not enter.
int InsertHighScore(HighScoreTable& table, const HighScoreEntry& entry);

std::string HighScoreText(const HighScoreTable& table);

struct HighScoreParse {
  enum Result {
    kOk,
    kUnknownVersion,  // a table of this format, but a version this program does not know
    kBad,             // not a whole table
  };
  Result result = kBad;
  HighScoreTable table = StartingHighScores();
  std::string why;  // what is wrong, for kUnknownVersion and kBad
};

// Reads a table. Only the texts HighScoreText can make are accepted: exactly ten entries, each
// with a score text of the game's form and at most three initials (fewer are filled up with
// blanks), best first.
HighScoreParse ParseHighScoreText(std::string_view text);

}  // namespace zorb
