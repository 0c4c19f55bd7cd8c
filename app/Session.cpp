#include "app/Session.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "console/ExitStatus.h"
#include "console/Recorder.h"
#include "console/headless/ScriptRunner.h"
#include "console/media/Picture.h"
#include "console/media/Png.h"
#include "frontend/FrontEnd.h"
#include "game/StateReport.h"

namespace zorb {

namespace {

bool ReadAll(const std::string& path, std::string& text, std::string& why) {
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) why = "cannot read standard input";
    return !std::cin.bad();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    why = "cannot read " + path;
    return false;
  }
  text = ss.str();
  return true;
}

}  // namespace

Session::~Session() {
  if (record) std::fclose(record);
}

bool Session::Prepare(const Options& options, std::string& error, int& status) {
  status = kExitBadInput;
  maxSteps = options.maxSteps;
  const std::string& path = options.headless ? options.script : options.replay;
  if (!path.empty()) {
    std::string text, why;
    if (!ReadAll(path, text, why)) {
      error = "script line 0: " + why;
      return false;
    }
    ScriptError e;
    script = ParseScript(text, e);
    if (!script) {
      error = "script line " + std::to_string(e.lineNumber) + ": " + e.message;
      return false;
    }
  }
  if (!options.record.empty()) {
    record = std::fopen(options.record.c_str(), "w");
    if (!record) {
      error = "cannot write " + options.record + ": " + std::strerror(errno);
      return false;
    }
  }
  std::optional<std::string> table = ChosenScoreFile(options);
  if (table && table->empty())
    std::fprintf(stderr,
                 "zorbling: neither XDG_STATE_HOME nor HOME is set; the high scores of this run "
                 "are kept in memory only\n");
  else if (table)
    scores = std::make_unique<ScoreFile>(*table);
  return true;
}

int Play(Session& session, Backend* live, const Pacing& pacing, std::FILE* out, std::FILE* err,
         const std::function<void(Console&)>& start) {
  Game* game = nullptr;
  auto state = [&game] { return StateJson(*game); };

  Backend* backend = live;
  std::unique_ptr<ScriptRunner> runner;
  if (session.script) {
    runner = std::make_unique<ScriptRunner>(std::move(*session.script), out, session.maxSteps);
    runner->SetErrors(err);
    runner->SetDisplay(live);
    runner->SetStateReporter(state);
    runner->SetScreenshotWriter([](const Console& c, const std::string& path, std::string& why) {
      return WritePng(path, Screenshot(c.Screen().Bytes()), why);
    });
    backend = runner.get();
  }
  std::unique_ptr<Recorder> recorder;
  if (session.record) {
    recorder = std::make_unique<Recorder>(*backend, session.record, state);
    backend = recorder.get();
  }

  Console con(*backend, pacing);
  Game g(con);
  game = &g;
  if (start) start(con);
  if (runner && !con.Stopped()) runner->Start(con);
  if (session.scores) session.scores->SetWarnings(err);
  if (!con.Stopped()) RunProgram(g, session.scores.get());
  if (recorder) recorder->Finish(con);
  std::fflush(out);
  return con.ExitStatus();
}

HeldOutput::HeldOutput() : file_(open_memstream(&data_, &size_)) {}

HeldOutput::~HeldOutput() {
  std::fclose(file_);
  std::free(data_);
}

void HeldOutput::CopyTo(std::FILE* to) {
  std::fflush(file_);
  std::fwrite(data_, 1, size_, to);
  std::fflush(to);
}

}  // namespace zorb
