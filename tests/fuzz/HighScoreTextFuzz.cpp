// Feeds arbitrary bytes to the high-score table's reader: it must either accept a table that
// the game could have made, or say what is wrong and give the starting table; an accepted
// table must print back to exactly the text the reader takes for it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "frontend/HighScoreText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  zorb::HighScoreParse r = zorb::ParseHighScoreText(text);
  if (r.result != zorb::HighScoreParse::kOk) {
    if (r.why.empty()) std::abort();
    for (int i = 1; i <= 10; ++i)
      if (r.table[i].ScoreText != " 0000000" || r.table[i].Initials != "   ") std::abort();
    return 0;
  }
  for (int i = 1; i <= 10; ++i) {
    if (!zorb::IsScoreText(r.table[i].ScoreText) || r.table[i].Initials.size() != 3) std::abort();
    if (i > 1 && r.table[i - 1].ScoreText < r.table[i].ScoreText) std::abort();
  }
  zorb::HighScoreParse again = zorb::ParseHighScoreText(zorb::HighScoreText(r.table));
  if (again.result != zorb::HighScoreParse::kOk) std::abort();
  for (int i = 1; i <= 10; ++i)
    if (again.table[i].ScoreText != r.table[i].ScoreText ||
        again.table[i].Initials != r.table[i].Initials)
      std::abort();
  return 0;
}
