// What every way of playing shares: the script of a headless run or a replay, and the file a
// run is recorded into. Both are prepared before any window or terminal opens, so that a script
// that cannot be read or a file that cannot be written is reported at once, before play starts.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Options.h"
#include "app/ScoreFile.h"
#include "console/Console.h"
#include "console/headless/Script.h"

namespace zorb {

struct Session {
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  // Reads and parses --script or --replay, opens --record and chooses where the high-score
  // table is kept. On failure, error is the message (without the program's name) and status the
  // exit status.
  bool Prepare(const Options& options, std::string& error, int& status);

  std::optional<Script> script;  // the script that drives the run, if any
  std::int64_t maxSteps = 0;
  std::FILE* record = nullptr;  // where the run is recorded, if anywhere
  // The file of the high-score table, or null when the table is kept in memory: headless runs,
  // recordings and replays keep it there unless --scores names a file, so that they do not
  // depend on the machine and replay exactly.
  std::unique_ptr<ScoreFile> scores;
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
  // Writes what was held to the real stream.
  void CopyTo(std::FILE* to);

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

}  // namespace zorb
