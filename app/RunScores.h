// The high-score table as the front end sees it during a run: the file's store when the run
// keeps one, else a table in memory, which a script's scores line can set. A replay keeps the
// table in memory, so when the run is recorded every table the file gives that such a replay
// would not hold at that moment (the table the run starts from, or one another program added
// to meanwhile) is written into the recording as a scores line at the step it was read; the
// replay then answers with that table at the same step, and plays as the run did.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/HighScoreStore.h"

namespace zorb {

class Recorder;

class RunScores : public HighScoreStore {
 public:
  // file: the table's store, or null to keep it in memory; recorder: the run's, if recorded.
  RunScores(HighScoreStore* file, Recorder* recorder) : file_(file), recorder_(recorder) {}

  HighScoreTable Load() override;
  HighScoreTable Add(const HighScoreEntry& entry) override;

  // For a scores line: the table the store answers with next (at a Load, or an Add, which it
  // then stands for), and holds from then on. False, with why, when the entries are no table the
  // game could have made, or when the run keeps its table in a file, which a line never
  // replaces.
  bool SetNext(const std::vector<std::pair<std::string, std::string>>& entries, std::string& why);

 private:
  // Hands out table; notes it in the recording when a replay would hold another (replayed).
  HighScoreTable Answer(const HighScoreTable& table, const HighScoreTable& replayed);

  HighScoreStore* file_;
  Recorder* recorder_;
  HighScoreTable held_ = StartingTable();  // what the store (and so a replay) holds now
  std::optional<HighScoreTable> next_;

  static HighScoreTable StartingTable();
};

// The scores line that sets table.
std::string ScoresLine(const HighScoreTable& table);

}  // namespace zorb
