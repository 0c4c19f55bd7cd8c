#include "app/RunScores.h"

#include <cstdio>

#include "console/Recorder.h"
#include "console/TextEscapes.h"
#include "frontend/HighScoreText.h"

namespace zorb {

HighScoreTable RunScores::StartingTable() { return StartingHighScores(); }

HighScoreTable RunScores::Answer(const HighScoreTable& table, const HighScoreTable& replayed) {
  if (recorder_ && table != replayed) recorder_->Note(ScoresLine(table));
  held_ = table;
  return table;
}

HighScoreTable RunScores::Load() {
  HighScoreTable table = next_   ? *std::exchange(next_, std::nullopt)
                         : file_ ? file_->Load()
                                 : held_;
  return Answer(table, held_);
}

HighScoreTable RunScores::Add(const HighScoreEntry& entry) {
  // What a store in memory gives, as a replay's does.
  HighScoreTable inMemory = held_;
  InsertHighScore(inMemory, entry);
  HighScoreTable table = next_   ? *std::exchange(next_, std::nullopt)
                         : file_ ? file_->Add(entry)
                                 : inMemory;
  return Answer(table, inMemory);
}

bool RunScores::SetNext(const std::vector<std::pair<std::string, std::string>>& entries,
                        std::string& why) {
  if (file_) {
    why = "a scores line sets a table kept in memory, and this run keeps its table in a file";
    return false;
  }
  HighScoreTable table = StartingHighScores();
  if (entries.size() != 10) {
    why = "scores needs ten entries";
    return false;
  }
  for (int i = 1; i <= 10; ++i) {
    const auto& [digits, initials] = entries[static_cast<std::size_t>(i - 1)];
    // The board's form: a blank before a score of seven digits.
    table[i].ScoreText = digits.size() == 7 ? " " + digits : digits;
    table[i].Initials = (initials + "   ").substr(0, 3);
  }
  // The table's own reading decides what a table may be: the same rules as a file's.
  HighScoreParse parse = ParseHighScoreText(HighScoreText(table));
  if (parse.result != HighScoreParse::kOk) {
    // The reading counts the lines of a file, whose first line is its header: entry N is its
    // line N + 1.
    std::string said = parse.why;
    int line = 0;
    if (std::sscanf(said.c_str(), "line %d: ", &line) == 1 && line > 1)
      said = "entry " + std::to_string(line - 1) + said.substr(said.find(':'));
    why = "scores: " + said;
    return false;
  }
  next_ = table;
  return true;
}

std::string ScoresLine(const HighScoreTable& table) {
  std::string line = "scores";
  for (int i = 1; i <= 10; ++i) {
    const std::string& score = table[i].ScoreText;
    line += " " + (score.size() == 8 && score[0] == ' ' ? score.substr(1) : score) + " \"";
    for (char c : table[i].Initials) AppendQuotedByte(line, static_cast<std::uint8_t>(c));
    line += "\"";
  }
  return line;
}

}  // namespace zorb
