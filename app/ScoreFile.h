// The high-score table kept in a file between runs.
//
// Every change is a read, a merge and a write made under a lock (flock on FILE.lock beside the
// table), so two programs playing at once each add their entry to what the other wrote. The
// table is replaced whole by an atomic rename, so a crash or a kill leaves the old table or the
// new one. A table that cannot be read or parsed is moved aside to FILE.bad (or, to keep the
// earlier ones, FILE.bad.1 up to FILE.bad.9; with all ten there it stays where it is) and play
// goes on from the starting table; a table of an unknown version, or a folder that cannot be
// written, leaves the table in memory for the rest of the run. Each problem is told in one line,
// the file's name escaped as every message does. A table reached through a symbolic link is the
// file the link points to: its lock and its backups go beside that file. What a link leads to is
// taken for the table only when it begins as one; anything else there (for root, a system file)
// is left as it is, and the scores stay in memory.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "app/Options.h"
#include "frontend/HighScoreStore.h"

namespace zorb {

class ScoreFile : public HighScoreStore {
 public:
  // How many bad tables are kept beside the table (FILE.bad, FILE.bad.1, ...).
  static constexpr int kBackupsKept = 10;

  explicit ScoreFile(std::string path) : path_(std::move(path)) {}

  // Where warnings go, one line each ("zorbling: ..."); nowhere until this is called.
  void SetWarnings(std::FILE* to) { warnings_ = to; }

  HighScoreTable Load() override;
  HighScoreTable Add(const HighScoreEntry& entry) override;

  const std::string& Path() const { return path_; }

 private:
  // kForeign: reached through a link, a file that does not begin as a table does (one that
  // cannot be read, too), which may be anyone's and is never moved.
  enum class Read { kOk, kMissing, kBad, kUnknownVersion, kNotAFile, kForeign };
  Read ReadTable(const std::string& path, HighScoreTable& table, std::string& why) const;
  // Moves the bad table at path aside, to the name it says in aside; false (with why) when it
  // cannot be.
  bool PutAside(const std::string& path, std::string& aside, std::string& why) const;
  // Takes in what the table at path holds: a table becomes the one known, a bad one is moved
  // aside (under the table's lock, which the caller holds when locked is set), and any other
  // problem keeps the table in memory from now on. again: this run has read the table before,
  // as the messages say.
  void TakeStored(const std::string& path, bool again, bool locked);
  void Warn(const std::string& line) const;
  // From now on the table stays in memory; says why once.
  void KeepInMemory(const std::string& why);

  std::string path_;
  std::FILE* warnings_ = nullptr;
  HighScoreTable known_ = {};  // the table as this program last knew it
  bool inMemory_ = false;      // the file is no longer read or written
  bool writeWarned_ = false;
};

// The table's usual place: $XDG_STATE_HOME/zorbling/high-scores, or
// ~/.local/state/zorbling/high-scores when that is unset (or not an absolute path). Empty when
// neither that nor HOME is set.
std::string DefaultScoreFilePath();

// The file the options choose for the table, or nothing to keep it in memory: --scores FILE
// always; otherwise the usual place, except with --no-scores and for headless runs, recordings
// and replays, which must not depend on what a machine has kept. An empty path when the usual
// place is wanted but there is none.
std::optional<std::string> ChosenScoreFile(const Options& options);

}  // namespace zorb
