#include "app/Session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "app/RunScores.h"
#include "console/ExitStatus.h"
#include "console/Recorder.h"
#include "console/TextEscapes.h"
#include "frontend/FrontEnd.h"
#include "frontend/Observation.h"
#include "game/StateReport.h"
#include "headless/ScriptRunner.h"
#include "platform/media/Picture.h"
#include "platform/media/Png.h"

namespace zorb {

namespace {

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether two names are the same file: the same inode when both exist; else the same name in
// the same folder (which may be spelt two ways).
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return SameInode(sa, sb);
  // The folder part keeps its slash, so /a splits into / and a, not into an empty folder; a bare
  // name such as run.txt gets the folder ".".
  auto split = [](const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::pair<std::string, std::string>(".", path);
    return std::pair<std::string, std::string>(path.substr(0, slash + 1), path.substr(slash + 1));
  };
  auto [folderA, nameA] = split(a);
  auto [folderB, nameB] = split(b);
  if (nameA != nameB) return false;
  // When either folder cannot be looked at, only the spelling is left to compare.
  return stat(folderA.c_str(), &sa) == 0 && stat(folderB.c_str(), &sb) == 0 ? SameInode(sa, sb)
                                                                            : folderA == folderB;
}

}  // namespace

Session::~Session() {
  // Standard input, stored here when the script is "-", stays open, and -1 (no script) is skipped
  // as well.
  if (scriptFd > STDERR_FILENO) close(scriptFd);
}

bool Session::Prepare(const Options& options, std::string& error, int& status) {
  status = kExitBadInput;
  maxSteps = options.maxSteps;
  maxRunSteps = options.maxRunSteps;
  // A replay, headless or shown, writes no files: its script may come from anyone.
  const bool replay = !options.replay.empty();
  const std::string& path = replay ? options.replay : options.script;
  if (!path.empty()) {
    std::string name = path == "-" ? "standard input" : Printable(path);
    int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = "script line 0: cannot read " + name + ": " + std::strerror(errno);
      return false;
    }
    scriptFd = fd;
    struct stat st {};
    scriptKnown = fstat(fd, &st) == 0;
    if (scriptKnown) script = st;
    bool whole = replay || !scriptKnown || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
    if (whole) {
      // A file is read and checked whole before the run, so a broken line runs nothing.
      std::string text, why;
      if (!ReadScriptText(fd, name, text, why)) {
        error = "script line 0: " + why;
        return false;
      }
      ScriptError e;
      if (replay) replayText = text;
      auto checked = ScriptText::Check(std::move(text), e, !replay);
      if (!checked) {
        error = "script line " + std::to_string(e.lineNumber) + ": " + e.message;
        return false;
      }
      lines = std::move(checked);
    } else {
      // A pipe, a terminal or a FIFO: each line is carried out as it arrives.
      auto streamed = std::make_unique<StreamLines>(fd, name, nullptr);
      stream = streamed.get();
      lines = std::move(streamed);
    }
  }
  if (!options.record.empty()) {
    recordName = options.record == "-" ? "standard output" : Printable(options.record);
    // The same file by its device and inode, however it is named or opened (standard input
    // redirected from it too).
    struct stat target {};
    bool overwrites = false;
    if (options.record != "-" && !path.empty()) {
      overwrites = stat(options.record.c_str(), &target) == 0
                       ? scriptKnown && SameInode(script, target)
                       : path != "-" && SameFile(path, options.record);
    }
    if (overwrites) {
      error = "--record " + recordName + " would overwrite the script it runs";
      return false;
    }
    if (options.record != "-") recordPath = options.record;
    if (options.record == "-") {
      record = stdout;
    } else {
      std::string why;
      if (!recordFile.Open(options.record, why)) {
        error = "cannot write " + recordName + ": " + why;
        return false;
      }
      record = recordFile.File();
      // Until the run starts, a signal that ends the program takes the empty file with it.
      recordFile.RemoveOnQuitSignals();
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

namespace {

// What a script's screenshot line writes. A picture never replaces the script or the recording
// of its own run, nor writes through a link: the name is the file.
bool WriteScreenshot(const Session& session, const Console& con, const std::string& path,
                     std::string& why) {
  struct stat st {};
  if (session.scriptKnown && stat(path.c_str(), &st) == 0 && SameInode(st, session.script)) {
    why = "it is the script being run";
    return false;
  }
  if (!session.recordPath.empty() && SameFile(path, session.recordPath)) {
    why = "it is the recording of this run";
    return false;
  }
  std::string bytes;
  return EncodePng(Screenshot(con.Screen().Bytes()), bytes, why) &&
         WriteFileAtomically(path, bytes, why, Links::kRefuse);
}

// The runner that carries out the session's lines (which it takes), shown on live if any.
// running is where the console of the run will be, for the streamed lines' output to be
// flushed while they wait.
std::unique_ptr<ScriptRunner> MakeRunner(Session& session, Backend* live, std::FILE* out,
                                         std::FILE* err, const std::function<std::string()>& state,
                                         Console*& running) {
  auto runner = std::make_unique<ScriptRunner>(std::move(session.lines), out, session.maxSteps);
  runner->SetErrors(err);
  runner->SetRunBound(session.maxRunSteps);
  runner->SetDisplay(live);
  runner->SetStateReporter(state);
  runner->SetScreenshotWriter(
      [&session](const Console& con, const std::string& path, std::string& why) {
        return WriteScreenshot(session, con, path, why);
      });
  // The runner owns the lines from here on, and they go with it at the end of this run.
  if (StreamLines* stream = std::exchange(session.stream, nullptr)) {
    ScriptRunner* r = runner.get();
    stream->SetBeforeWaiting([r, &running] { return r->FlushOutput(*running); });
  }
  return runner;
}

// Starts the script on con: as the recording's first step when the run is recorded.
void StartScript(ScriptRunner& runner, Recorder* recorder, Console& con) {
  if (recorder)
    recorder->Begin(con, [&] { runner.Start(con); });
  else
    runner.Start(con);
}

// Puts the finished recording in place (or flushes it to standard output), or abandons a file
// the recorder could not write. Returns status, or kExitWriteFailed in place of kExitOk when
// the recording is lost (which is then told on err).
int CommitRecording(Session& session, const Recorder& recorder, std::FILE* err, int status) {
  std::string why = recorder.Problem();
  bool ok = why.empty();
  if (ok && session.record == stdout) {
    ok = std::fflush(stdout) == 0;
    if (!ok) why = std::strerror(errno);
  } else if (ok) {
    ok = session.recordFile.Commit(why);
  } else {
    session.recordFile.Abandon();
  }
  if (!ok) {
    std::fprintf(err, "zorbling: cannot write %s: %s\n", session.recordName.c_str(), why.c_str());
    if (status == kExitOk) status = kExitWriteFailed;
  }
  return status;
}

}  // namespace

bool Session::StartReplayOver() {
  if (replayText.empty()) return false;
  ScriptError e;
  auto checked = ScriptText::Check(std::string(replayText), e, false);
  if (!checked) return false;
  lines = std::move(checked);
  return true;
}

int Play(Session& session, Backend* live, const Pacing& pacing, std::FILE* out, std::FILE* err,
         const std::function<void(Console&)>& start) {
  Game* game = nullptr;
  std::function<std::string()> state = [&game] { return StateJson(*game); };

  // The keys come from the script when there is one, and every step goes through the recorder
  // when the run is recorded.
  Backend* backend = live;
  std::unique_ptr<ScriptRunner> runner;
  Console* running = nullptr;
  if (session.lines) {
    runner = MakeRunner(session, live, out, err, state, running);
    if (session.scriptEnded) runner->SetOnEnd(session.scriptEnded);
    backend = runner.get();
  }
  std::unique_ptr<Recorder> recorder;
  if (session.record) {
    recorder = std::make_unique<Recorder>(*backend, session.record, state);
    backend = recorder.get();
    // From here on a signal that ends the program (one no window or terminal takes) puts the
    // recording in place, complete up to its last line.
    session.recordFile.RenameOnQuitSignals();
  }

  Console con(*backend, pacing);
  running = &con;
  Game g(con);
  game = &g;
  session.game = &g;
  FrontEnd front(g);
  RunScores scores(session.scores.get(), recorder.get());
  front.scores = &scores;
  if (runner) {
    runner->SetObserver([&front] { return ObserveJson(front); });
    runner->SetScoresSetter(
        [&scores](const std::vector<std::pair<std::string, std::string>>& entries,
                  std::string& why) { return scores.SetNext(entries, why); });
  }
  if (start) start(con);
  if (runner && !con.Stopped()) StartScript(*runner, recorder.get(), con);
  if (session.scores) session.scores->SetWarnings(err);
  if (!con.Stopped()) RunProgram(front);
  if (session.ended) session.ended(con);
  if (recorder) recorder->Finish(con);
  session.game = nullptr;
  int status = con.ExitStatus();
  bool written = runner ? runner->FlushOutput(con) : std::fflush(out) == 0;
  if (!written && status == kExitOk) status = kExitWriteFailed;
  if (recorder) status = CommitRecording(session, *recorder, err, status);
  return status;
}

// file_ is declared after data_ and size_, so their initialisers have run before open_memstream is
// given their addresses.
HeldOutput::HeldOutput() : file_(open_memstream(&data_, &size_)) {}

HeldOutput::~HeldOutput() {
  // Closing comes first: it brings data_ up to date, and only then is the buffer ours to free.
  std::fclose(file_);
  std::free(data_);
}

void HeldOutput::Clear() {
  std::fclose(file_);
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
  file_ = open_memstream(&data_, &size_);
}

bool HeldOutput::CopyTo(std::FILE* to) {
  // data_ and size_ are current only after a flush of the memory stream.
  std::fflush(file_);
  bool ok = std::fwrite(data_, 1, size_, to) == size_;
  // The flush stands first so that it runs even after a short write.
  return std::fflush(to) == 0 && ok;
}

int WriteHeldOutput(HeldOutput& out, HeldOutput& err, int status) {
  if (!out.CopyTo(stdout)) {
    std::fprintf(stderr, "zorbling: cannot write standard output: %s\n", std::strerror(errno));
    if (status == kExitOk) status = kExitWriteFailed;
  }
  // Copied after standard output, so a failure told above comes before the held errors; a failure
  // here does not change the status.
  err.CopyTo(stderr);
  return status;
}

}  // namespace zorb
