#include "app/ScoreFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/SafeFile.h"
#include "console/TextEscapes.h"
#include "frontend/HighScoreText.h"

namespace zorb {

namespace {

// An exclusive flock on a lock file, held for as long as the object lives. Another program
// holds it only while it reads, merges and writes, so a lock that does not come within a few
// seconds belongs to a program that has stopped.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Take(const std::string& path, std::string& why) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd_ < 0) {
      why = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        why = "cannot lock " + path + ": " + std::strerror(errno);
        return false;
      }
      if (std::chrono::steady_clock::now() > until) {
        why = "another program has held " + path + " for 5 seconds";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  int fd_ = -1;
};

// What a writer of the table leaves in its temporary file when it is killed: the whole text.
bool IsTableText(std::string_view text) {
  return ParseHighScoreText(text).result == HighScoreParse::kOk;
}

}  // namespace

ScoreFile::Read ScoreFile::ReadTable(const std::string& path, HighScoreTable& table,
                                     std::string& why) const {
  // What a link leads to is the table only when it begins as one: anything else there (for
  // root, a system file) is left where it is.
  const bool throughALink = path != path_;
  std::string text;
  switch (ReadFileUpTo(path, kHighScoreTextMax, text, why)) {
    case FileRead::kOk:
      break;
    case FileRead::kMissing:
      return Read::kMissing;
    case FileRead::kNotAFile:
      return Read::kNotAFile;
    case FileRead::kFailed:
      return throughALink ? Read::kForeign : Read::kBad;
  }
  HighScoreParse parse = ParseHighScoreText(text);
  why = parse.why;
  table = parse.table;
  if (parse.result == HighScoreParse::kUnknownVersion) return Read::kUnknownVersion;
  if (parse.result == HighScoreParse::kOk) return Read::kOk;
  return throughALink && text.rfind(kHighScoreFormat, 0) != 0 ? Read::kForeign : Read::kBad;
}

bool ScoreFile::PutAside(const std::string& path, std::string& aside, std::string& why) const {
  // Every earlier backup is kept: the first of FILE.bad, FILE.bad.1, ... that is free. Only
  // programs holding the table's lock move it aside, so the name found free stays free.
  for (int n = 0; n < kBackupsKept; ++n) {
    aside = SideName(path, n == 0 ? std::string(".bad") : ".bad." + std::to_string(n));
    struct stat st {};
    if (::lstat(aside.c_str(), &st) == 0) continue;
    if (errno != ENOENT) break;
    if (::rename(path.c_str(), aside.c_str()) == 0) return true;
    why = "cannot rename it to " + aside + ": " + std::strerror(errno);
    return false;
  }
  why = std::to_string(kBackupsKept) + " earlier backups are kept beside it already";
  return false;
}

void ScoreFile::Warn(const std::string& line) const {
  if (!warnings_) return;
  // The line quotes file names, which may hold anything.
  std::fprintf(warnings_, "zorbling: %s\n", Printable(line).c_str());
  std::fflush(warnings_);
}

void ScoreFile::KeepInMemory(const std::string& why) {
  inMemory_ = true;
  Warn(why + "; the high scores of this run are kept in memory only");
}

void ScoreFile::TakeStored(const std::string& path, bool again, bool locked) {
  HighScoreTable table;
  std::string why;
  switch (ReadTable(path, table, why)) {
    case Read::kOk:
      known_ = table;
      break;
    case Read::kMissing:
      break;
    case Read::kUnknownVersion:
      KeepInMemory("the high-score table " + path_ + " is " + (again ? "now " : "") + why +
                   "; it is left as it is");
      break;
    case Read::kNotAFile:
      KeepInMemory("the high-score table " + path_ + " cannot be used (" + why + ")");
      break;
    case Read::kForeign:
      KeepInMemory("the high-score table " + path_ + " is a link to " + path +
                   ", which is not a high-score table (" + why + "); it is left as it is");
      break;
    case Read::kBad: {
      if (!locked) {
        // Moved aside under the lock, so that a table another program has just written in its
        // place is not the one moved: read again once the lock is held.
        FileLock lock;
        std::string lockWhy;
        if (!lock.Take(SideName(path, ".lock"), lockWhy))
          KeepInMemory("the high-score table " + path_ + " cannot be used (" + why +
                       ") nor moved aside (" + lockWhy + ")");
        else
          TakeStored(path, again, true);
        break;
      }
      std::string asideWhy, aside;
      if (!PutAside(path, aside, asideWhy))
        KeepInMemory("the high-score table " + path_ + " cannot be used (" + why +
                     ") nor moved aside (" + asideWhy + ")");
      else if (again)
        Warn("the high-score table " + path_ + " had become unusable (" + why +
             "); it is kept as " + aside);
      else
        Warn("the high-score table " + path_ + " cannot be used (" + why + "); it is kept as " +
             aside + " and play starts from a fresh table");
      break;
    }
  }
}

HighScoreTable ScoreFile::Load() {
  known_ = StartingHighScores();
  TakeStored(WrittenPath(path_), false, false);
  return known_;
}

HighScoreTable ScoreFile::Add(const HighScoreEntry& entry) {
  if (inMemory_) {
    InsertHighScore(known_, entry);
    return known_;
  }
  auto unsaved = [&](const std::string& why) {
    if (!writeWarned_)
      Warn("cannot save the high scores in " + path_ + " (" + why +
           "); they are kept in memory for this run");
    writeWarned_ = true;
    InsertHighScore(known_, entry);
    return known_;
  };
  std::string why;
  // The lock goes beside the file that is written, so programs that reach the table through a
  // link and programs that name it share one.
  const std::string path = WrittenPath(path_);
  // Nothing is made beside what a link leads to (no folder, no lock) before it shows it is the
  // table: a link that has come to lead elsewhere since the table was read is left alone.
  if (path != path_) {
    HighScoreTable ignored;
    if (ReadTable(path, ignored, why) == Read::kForeign) {
      TakeStored(path, true, true);
      InsertHighScore(known_, entry);
      return known_;
    }
  }
  if (!MakeFolders(FolderOf(path), why)) return unsaved(why);
  FileLock lock;
  if (!lock.Take(SideName(path, ".lock"), why)) return unsaved(why);
  // A writer killed before its rename left its temporary file; none is in use while the lock
  // is held, but one of a program of another kind might be, hence the minute.
  RemoveStaleTemporaries(path, std::chrono::minutes(1), {kHighScoreTextMax, IsTableText});

  // What the file holds now is what the entry joins; when it holds nothing usable, the table
  // this program last knew stands in.
  TakeStored(path, true, true);
  if (inMemory_) {
    InsertHighScore(known_, entry);
    return known_;
  }
  HighScoreTable merged = known_;
  InsertHighScore(merged, entry);
  if (!WriteFileAtomically(path, HighScoreText(merged), why)) return unsaved(why);
  known_ = merged;
  return known_;
}

std::string DefaultScoreFilePath() { return StateFilePath("high-scores"); }

std::optional<std::string> ChosenScoreFile(const Options& options) {
  if (!options.scores.empty()) return options.scores;
  if (options.noScores || options.headless || !options.replay.empty() || !options.record.empty())
    return std::nullopt;
  return DefaultScoreFilePath();
}

}  // namespace zorb
