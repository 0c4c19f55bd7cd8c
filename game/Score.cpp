#include <cstdio>
#include <string>

#include "game/Game.h"

namespace zorb {

// A blank and the score as seven digits with leading zeros. A score of ten million or more has
// eight digits and no room for the blank: it is shown as its eight digits, which still compare
// greater, as text, than every seven-digit score (a digit sorts after a blank), so the
// high-score table keeps its order. Eight nines is the most that is shown.
std::string ScoreTextOf(float score) {
  long long v = static_cast<long long>(score);
  if (v < 0) v = 0;
  if (v > 99'999'999) v = 99'999'999;
  char buf[16];
  if (v >= 10'000'000)
    std::snprintf(buf, sizeof buf, "%08lld", v);
  else
    std::snprintf(buf, sizeof buf, " %07lld", v);
  return buf;
}

void AddScore(Game& g, int points) {
  g.s.Score += static_cast<float>(points);
  ShowScore(g);
}

void ShowScore(Game& g) {
  g.s.ScoreText = ScoreTextOf(g.s.Score);
  g.con.Locate(1, 1, false);
  g.con.PrintText(g.s.ScoreText, true);
}

}  // namespace zorb
