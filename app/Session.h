// What every way of playing shares: the script of a headless run or a replay, and the file a
// run is recorded into. Both are prepared before any window or terminal opens, so that a script
// that cannot be read or a file that cannot be written is reported at once, before play starts.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "app/Options.h"
#include "app/SafeFile.h"
#include "app/ScoreFile.h"
#include "console/Console.h"
#include "headless/ScriptSource.h"

namespace zorb {

struct Game;

struct Session {
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  // Reads and checks --script or --replay (or, for a stream, gets ready to read it as the run
  // goes), opens --record and chooses where the high-score table is kept. On failure, error is
  // the message (without the program's name) and status the exit status.
  bool Prepare(const Options& options, std::string& error, int& status);

  // Whether a script drives the run; asked before Play, which takes the lines.
  bool Scripted() const { return lines != nullptr; }
  // For a replay watched in a window or a terminal, whose run starts over for a jump back: the
  // replay's lines again, from the text read at the start; false if it is no replay.
  bool StartReplayOver();
  // Whether a run of the session writes a file (a recording, a high-score table), which a
  // run started over would write twice.
  bool WritesFiles() const { return record != nullptr || scores != nullptr; }

  std::unique_ptr<LineSource> lines;  // the lines that drive the run, if any, until Play
  StreamLines* stream = nullptr;      // lines, when they are read as they arrive
  std::int64_t maxSteps = 0;
  std::int64_t maxRunSteps = 0;  // 0: the run has no bound
  std::string recordName;        // the recording's name in messages
  ReplacingFile recordFile;      // the recording, until it is renamed into place
  std::FILE* record = nullptr;   // where the run is recorded, if anywhere
  // The file of the high-score table, or null when the table is kept in memory: headless runs,
  // recordings and replays keep it there unless --scores names a file, so that they do not
  // depend on the machine and replay exactly.
  std::unique_ptr<ScoreFile> scores;
  int scriptFd = -1;      // the script file, while it is read
  struct stat script {};  // what scriptFd is, when scriptKnown: no picture replaces it
  bool scriptKnown = false;
  std::string recordPath;      // --record's file, which no picture replaces either
  const Game* game = nullptr;  // the game being run, while Play runs
  std::string replayText;      // the replay's checked text, when it is one
  // For a replay being watched: told where its script ended (as recorded, or the line where it
  // first differed), and called with the run's console once the program has ended, before the
  // console goes (the end is shown there).
  std::function<void(bool asRecorded, std::int64_t line)> scriptEnded;
  std::function<void(Console& con)> ended;
};

// Runs the program. live is the window or terminal that shows the run and senses its keys, or
// null for a headless run; when the session has a script, the script drives the keys and live
// only shows and paces the run. Script output goes to out and script errors to err. Returns the
// exit status.
// start, if given, runs once the console exists and before the program starts.
int Play(Session& session, Backend* live, const Pacing& pacing, std::FILE* out, std::FILE* err,
         const std::function<void(Console&)>& start = {});

// Output held in memory until a window or terminal has been given back.
class HeldOutput {
 public:
  HeldOutput();
  ~HeldOutput();
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;
  std::FILE* File() { return file_; }
  // Drops what was held (a replay started over prints its output anew); File() changes.
  void Clear();
  // Writes what was held to the real stream. Returns false if that fails.
  bool CopyTo(std::FILE* to);

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

// Once a window or terminal has been given back: writes what out held to standard output and
// what err held to standard error. Returns status, or kExitWriteFailed in place of kExitOk when
// standard output cannot be written (which is then told).
int WriteHeldOutput(HeldOutput& out, HeldOutput& err, int status);

}  // namespace zorb
