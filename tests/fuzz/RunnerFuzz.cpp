// Runs the whole program on arbitrary bytes as a script, three ways, with every wait bounded:
// from the text read whole, and recorded; from the same bytes read as a stream, which must print
// exactly the same and end with the same status; and, when the run ended well, from its own
// recording, which must end well too: every recording of a run that ended well replays with
// status 0, whatever the script held or released before its first wait.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "console/Recorder.h"
#include "frontend/FrontEnd.h"
#include "game/StateReport.h"
#include "headless/ScriptRunner.h"

namespace {

constexpr std::int64_t kMaxSteps = 3000;

struct Outcome {
  int status = 0;
  std::string out;
  std::string recording;
  std::int64_t steps = 0;  // polls and passes
};

// Output caught in memory.
struct MemoryFile {
  MemoryFile() : file(open_memstream(&data, &size)) {}
  ~MemoryFile() {
    std::fclose(file);
    std::free(data);
  }
  std::string Text() {
    std::fflush(file);
    return std::string(data, size);
  }
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* file;
};

Outcome Run(std::unique_ptr<zorb::LineSource> lines, zorb::StreamLines* stream, bool record,
            std::int64_t maxSteps = kMaxSteps) {
  MemoryFile out, err, rec;
  zorb::ScriptRunner runner(std::move(lines), out.file, maxSteps);
  runner.SetErrors(err.file);
  zorb::Game* game = nullptr;
  auto state = [&game] { return zorb::StateJson(*game); };
  runner.SetStateReporter(state);
  zorb::Recorder recorder(runner, rec.file, state);
  zorb::Console con(record ? static_cast<zorb::Backend&>(recorder) : runner);
  if (stream) stream->SetBeforeWaiting([&] { return runner.FlushOutput(con); });
  zorb::Game g(con);
  game = &g;
  if (record)
    recorder.Begin(con, [&] { runner.Start(con); });
  else
    runner.Start(con);
  if (!con.Stopped()) zorb::RunProgram(g);
  if (record) recorder.Finish(con);
  runner.FlushOutput(con);
  return {con.ExitStatus(), out.Text(), rec.Text(), con.Polls() + con.Passes()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  zorb::ScriptError error;
  auto whole = zorb::ScriptText::Check(text, error);
  if (!whole) return 0;
  Outcome a = Run(std::move(whole), nullptr, true);

  // A stream's last line must end with its LF, where a file's need not; the stream gets one.
  std::string streamed = text;
  if (!streamed.empty() && streamed.back() != '\n') streamed += '\n';
  int fd = memfd_create("script", 0);
  if (fd < 0 ||
      write(fd, streamed.data(), streamed.size()) != static_cast<ssize_t>(streamed.size()) ||
      lseek(fd, 0, SEEK_SET) != 0)
    std::abort();
  auto lines = std::make_unique<zorb::StreamLines>(fd, "the stream", nullptr);
  zorb::StreamLines* stream = lines.get();
  Outcome b = Run(std::move(lines), stream, false);
  close(fd);
  if (a.status != b.status || a.out != b.out) std::abort();

  // The recording joins the waits between keys, so a wait of its may be longer than the bound;
  // it can be no longer than the whole run.
  if (a.status == 0) {
    auto replay = zorb::ScriptText::Check(a.recording, error);
    if (!replay || Run(std::move(replay), nullptr, false, a.steps + 1).status != 0) std::abort();
  }
  return 0;
}
