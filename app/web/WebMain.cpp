// The program in a web page: the game on the browser backend, recorded into memory as it runs,
// the high scores in the page's local storage, and the functions the page calls (its keys, its
// pause button and touch controls, and the page API for tests and bots).
//
// The page can also watch a recording instead of playing. The recording is first run at full
// speed by the headless runner, exactly as `zorbling --headless --script` runs it, which says
// whether it plays as recorded (or where it first differs), its score and its passes; then it
// is run again by the same runner with the browser backend showing it, under the replay
// controls the window and the terminal use too: 1x to 16x, paused, stepped, or moved to any
// pass (forward at full speed; back by starting the run over, as the game is deterministic).
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/PassReads.h"
#include "app/web/PageScores.h"
#include "console/ExitStatus.h"
#include "console/Recorder.h"
#include "frontend/FrontEnd.h"
#include "frontend/FrontEndState.h"
#include "frontend/Observation.h"
#include "game/StateReport.h"
#include "headless/ScriptRunner.h"
#include "headless/ScriptSource.h"
#include "platform/web/WebBackend.h"

// Hands a finished recording to the page.
EM_JS(void, zorbling_recording_ready, (const char* text), {
  if (Module.zorblingRecordingReady) Module.zorblingRecordingReady(UTF8ToString(text));
});

// Tells the page how the recording to watch played when checked (a JSON object): {ok, score,
// passes}, and line and message where it first differs.
EM_JS(void, zorbling_watch_checked, (int id, const char* json), {
  if (Module.zorblingWatchChecked) Module.zorblingWatchChecked(id, UTF8ToString(json));
});

// Tells the page that the watch shown has reached the end of its recording (1), or has been
// left (0: another recording, or play).
EM_JS(void, zorbling_watch_ended, (int id, int reached), {
  if (Module.zorblingWatchEnded) Module.zorblingWatchEnded(id, reached);
});

// Shows one line on the page.
EM_JS(void, zorbling_say, (const char* text), {
  if (Module.zorblingSay) Module.zorblingSay(UTF8ToString(text));
});

// The value of key in the page's local storage, copied into memory the caller frees: 0 when
// there is none, 1 (never an address) when the storage cannot be used.
EM_JS(char*, zorbling_storage_get, (const char* key), {
  var value;
  try {
    value = window.localStorage.getItem(UTF8ToString(key));
  } catch (e) {
    return 1;
  }
  if (value == null) return 0;
  var size = lengthBytesUTF8(value) + 1, text = _malloc(size);
  stringToUTF8(value, text, size);
  return text;
});

// Stores text under key; 0 when the storage refused it.
EM_JS(int, zorbling_storage_set, (const char* key, const char* text), {
  try {
    window.localStorage.setItem(UTF8ToString(key), UTF8ToString(text));
    return 1;
  } catch (e) {
    return 0;
  }
});

EM_JS(void, zorbling_storage_remove, (const char* key), {
  try {
    window.localStorage.removeItem(UTF8ToString(key));
  } catch (e) {
  }
});

namespace {

class LocalStorage : public zorb::TextStorage {
 public:
  bool Get(const std::string& key, std::string& text, bool& found) override {
    char* value = zorbling_storage_get(key.c_str());
    if (value == reinterpret_cast<char*>(1)) return false;
    found = value != nullptr;
    text = found ? std::string(value) : std::string();
    std::free(value);
    return true;
  }
  bool Set(const std::string& key, const std::string& text) override {
    return zorbling_storage_set(key.c_str(), text.c_str()) != 0;
  }
  void Remove(const std::string& key) override { zorbling_storage_remove(key.c_str()); }
};

// What the page asked of the watch, taken at the program's next step.
struct WatchWanted {
  bool watch = false;  // a recording to watch: text, at speed; the page's number for it
  std::string text;
  int speed = 1;
  int id = 0;
  bool play = false;  // back to playing
};

struct Page {
  zorb::WebBackend backend;
  zorb::Console* con = nullptr;
  zorb::Game* game = nullptr;
  zorb::Recorder* recorder = nullptr;
  std::FILE* recording = nullptr;
  char* recordingData = nullptr;
  std::size_t recordingSize = 0;
  bool recordingWanted = false;
  WatchWanted wanted;
  std::string reply;  // the text the latest call returned
};

Page& ThePage() {
  static Page page;
  return page;
}

// At a pass or a poll: a recording asked for since is finished there, where a replay can stop.
void AtStep(zorb::Console& con) {
  Page& p = ThePage();
  if (!p.recordingWanted || !p.recorder) return;
  p.recordingWanted = false;
  std::fflush(p.recording);
  std::string text(p.recordingData, p.recordingSize);
  text += p.recorder->Ending(con);
  zorbling_recording_ready(text.c_str());
}

// Memory written to as a file, freed with it.
class MemoryFile {
 public:
  MemoryFile() : file_(open_memstream(&data_, &size_)) {}
  ~MemoryFile() {
    if (file_) std::fclose(file_);
    std::free(data_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::FILE* File() { return file_; }
  std::string Text() {
    std::fflush(file_);
    return std::string(data_ ? data_ : "", size_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

// How often, in real milliseconds, the program gives the browser control while it runs a
// replay at full speed, so that the page stays responsive.
constexpr double kBreatheEvery = 50;

// Gives the browser control now and then while a replay runs at full speed.
class Breather {
 public:
  void Now() {
    double t = emscripten_get_now();
    if (t - last_ < kBreatheEvery) return;
    zorb::WebBackend::GiveControl(0);
    last_ = emscripten_get_now();
  }

 private:
  double last_ = emscripten_get_now();
};

// The replay at full speed that checks a recording: nothing shown, only a pause now and then;
// a recording or play asked for meanwhile ends it.
class CheckingDisplay : public zorb::Backend {
 public:
  void PassStarting(zorb::Console& con) override { Step(con); }
  void PollStarting(zorb::Console& con) override { Step(con); }
  std::string TimeOfDay() override { return "00:00:00"; }  // the runner's clock is used

 private:
  void Step(zorb::Console& con) {
    breather_.Now();
    if (ThePage().wanted.watch || ThePage().wanted.play) con.Stop(zorb::kExitOk);
  }
  Breather breather_;
};

// The JSON of a check's outcome.
std::string CheckJson(bool ok, long long score, long long passes, long long line,
                      const std::string& message) {
  std::string json = "{\"ok\":" + std::string(ok ? "true" : "false") +
                     ",\"score\":" + std::to_string(score) +
                     ",\"passes\":" + std::to_string(passes);
  if (!ok) {
    std::string quoted;
    for (unsigned char c : message) {
      if (c == '"' || c == '\\') {
        quoted += '\\';
        quoted += static_cast<char>(c);
      } else if (c < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        quoted += buf;
      } else {
        quoted += static_cast<char>(c);
      }
    }
    json += ",\"line\":" + std::to_string(line) + ",\"message\":\"" + quoted + "\"";
  }
  return json + "}";
}

// Splits the runner's message "zorbling: script line N: what" into N and what.
void SplitMessage(const std::string& err, long long& line, std::string& message) {
  std::string text = err.substr(0, err.find('\n'));
  const std::string head = "zorbling: script line ";
  message = text;
  line = 0;
  if (text.compare(0, head.size(), head) != 0) return;
  std::size_t colon = text.find(": ", head.size());
  if (colon == std::string::npos) return;
  line = std::atoll(text.c_str() + head.size());
  message = text.substr(colon + 2);
}

// A replay of text: the headless runner driving a game, shown by display (or by nothing).
struct Replay {
  Replay(std::unique_ptr<zorb::ScriptText> lines, zorb::Backend* display)
      : runner(std::move(lines), out.File()), con(runner), game(con), front(game) {
    runner.SetErrors(err.File());
    runner.SetDisplay(display);
    runner.SetStateReporter([this] { return zorb::StateJson(game); });
    runner.SetObserver([this] { return zorb::ObserveJson(front); });
  }
  void Run() {
    runner.Start(con);
    if (!con.Stopped()) zorb::RunProgram(front);
    runner.FlushOutput(con);
  }
  MemoryFile out, err;
  zorb::ScriptRunner runner;
  zorb::Console con;
  zorb::Game game;
  zorb::FrontEnd front;
};

// Checks the recording at full speed; tells the page the outcome. Returns false if the
// recording cannot be watched (it does not parse) or the check was cut short by the page.
bool CheckRecording(int id, const std::string& text) {
  zorb::ScriptError e;
  auto lines = zorb::ScriptText::Check(text, e, false);
  if (!lines) {
    zorbling_watch_checked(id, CheckJson(false, 0, 0, e.lineNumber, e.message).c_str());
    return false;
  }
  CheckingDisplay display;
  Replay replay(std::move(lines), &display);
  replay.Run();
  Page& p = ThePage();
  if (p.wanted.watch || p.wanted.play) return false;
  long long line = 0;
  std::string message;
  bool ok = replay.con.ExitStatus() == zorb::kExitOk;
  if (!ok) SplitMessage(replay.err.Text(), line, message);
  zorbling_watch_checked(
      id, CheckJson(ok, replay.game.s.Score, replay.con.Passes(), line, message).c_str());
  return true;
}

// Watches the recording the page asked for, until the page asks for another or for play.
void Watch() {
  Page& p = ThePage();
  std::string text = std::move(p.wanted.text);
  const int id = p.wanted.id;
  p.wanted.watch = false;
  p.backend.SetWatching(true);
  p.backend.RequestSpeed(p.wanted.speed);
  bool again = CheckRecording(id, text);
  const bool watchable = again;
  while (again && !p.wanted.watch && !p.wanted.play) {
    // The run shown, on a console of its own; a seek back ends it, and it starts over.
    zorb::ScriptError e;
    Replay replay(zorb::ScriptText::Check(text, e, false), &p.backend);
    replay.runner.SetOnEnd(
        [&p](bool asRecorded, std::int64_t line) { p.backend.Replay().Ended(asRecorded, line); });
    p.con = &replay.con;
    p.game = &replay.game;
    p.backend.BeginRun();
    replay.Run();
    if (p.backend.Replay().HasEnded() && !p.backend.StopAsked()) {
      // The end: the last picture stays, with the game's state, until the page asks again.
      zorbling_watch_ended(id, 1);
      p.backend.HoldEnded(replay.con);
    }
    again = p.backend.Replay().RestartWanted();
    p.con = nullptr;
    p.game = nullptr;
  }
  if (!watchable && !p.wanted.watch && !p.wanted.play) {
    // A recording that cannot be watched has ended where it stands: the page says why, and
    // the program waits for what the page asks next.
    zorbling_watch_ended(id, 1);
    while (!p.wanted.watch && !p.wanted.play) zorb::WebBackend::GiveControl(1000);
  }
  zorbling_watch_ended(id, 0);
  p.backend.SetWatching(false);
}

// Plays, recording the run into memory, until the page asks to watch a recording.
void Play(zorb::PageScores& scores) {
  Page& p = ThePage();
  p.wanted.play = false;
  if (p.recording) std::fclose(p.recording);
  std::free(p.recordingData);
  p.recordingData = nullptr;
  p.recordingSize = 0;
  p.recording = open_memstream(&p.recordingData, &p.recordingSize);
  if (!p.recording) return;
  auto state = [&p] { return zorb::StateJson(*p.game); };
  zorb::Recorder recorder(p.backend, p.recording, state);
  zorb::Console con(recorder);
  zorb::Game game(con);
  p.con = &con;
  p.game = &game;
  p.recorder = &recorder;
  p.backend.BeginRun();
  zorb::RunProgram(game, &scores);
  p.recorder = nullptr;
  p.con = nullptr;
  p.game = nullptr;
}

}  // namespace

extern "C" {

// A key went down; returns 1 if it is one of the game's keys, whose browser action the page
// then suppresses.
EMSCRIPTEN_KEEPALIVE int zorbling_key_down(const char* code, int repeat) {
  return ThePage().backend.KeyDown(code, repeat != 0) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void zorbling_key_up(const char* code) { ThePage().backend.KeyUp(code); }
EMSCRIPTEN_KEEPALIVE void zorbling_text(const char* utf8) { ThePage().backend.Text(utf8); }
EMSCRIPTEN_KEEPALIVE void zorbling_blur() { ThePage().backend.Blur(); }
// The pause button: 1 pauses a game being played, 0 plays on.
EMSCRIPTEN_KEEPALIVE void zorbling_pause(int on) { ThePage().backend.RequestPause(on != 0); }
EMSCRIPTEN_KEEPALIVE void zorbling_redraw() { ThePage().backend.Redraw(); }

// A game controller as the page read it at a display frame: buttons one bit each in the order
// of zorb::PadButton, the left stick from -32768 to 32767 (down positive), the right trigger
// from 0 to 32767.
EMSCRIPTEN_KEEPALIVE void zorbling_pad(int index, int buttons, int x, int y, int trigger) {
  zorb::PadState s;
  s.buttons = static_cast<std::uint16_t>(buttons);
  s.stickX = x;
  s.stickY = y;
  s.rightTrigger = trigger;
  ThePage().backend.Pad(index, s);
}
EMSCRIPTEN_KEEPALIVE void zorbling_pad_gone(int index) { ThePage().backend.PadGone(index); }

// The page as the `dump` line prints it.
EMSCRIPTEN_KEEPALIVE const char* zorbling_dump() {
  Page& p = ThePage();
  p.reply = p.con ? zorb::DumpGlyphs(*p.con) : "";
  return p.reply.c_str();
}

// The page's bytes as the `dump hex` line prints them.
EMSCRIPTEN_KEEPALIVE const char* zorbling_dump_hex() {
  Page& p = ThePage();
  p.reply = p.con ? zorb::DumpHex(*p.con) : "";
  return p.reply.c_str();
}

// The state object as the `state` line prints it.
EMSCRIPTEN_KEEPALIVE const char* zorbling_state() {
  Page& p = ThePage();
  p.reply = p.game ? zorb::StateJson(*p.game) : "";
  return p.reply.c_str();
}

// Watches a recording (its text) at speed 1 to 16: it is checked, then shown. id is the page's
// number for it, given back with its outcome and its end.
EMSCRIPTEN_KEEPALIVE void zorbling_watch(const char* text, int speed, int id) {
  Page& p = ThePage();
  p.wanted.watch = true;
  p.wanted.id = id;
  p.wanted.text = text;
  p.wanted.speed = speed;
  p.backend.RequestStop();
}
// Moves the watch to pass P (from the start when it is behind).
EMSCRIPTEN_KEEPALIVE void zorbling_seek(double pass) {
  Page& p = ThePage();
  if (!p.backend.Watching()) return;
  p.backend.RequestSeek(pass < 0 ? 0 : static_cast<std::int64_t>(pass));
}
// The watch: one pass on from a pause; its speed; back to playing.
EMSCRIPTEN_KEEPALIVE void zorbling_watch_step() { ThePage().backend.RequestStep(); }
// Ten seconds of the game's clock on (1) or back (0).
EMSCRIPTEN_KEEPALIVE void zorbling_watch_jump(int forward) {
  ThePage().backend.RequestJump(forward != 0);
}
EMSCRIPTEN_KEEPALIVE void zorbling_watch_speed(int speed) { ThePage().backend.RequestSpeed(speed); }
EMSCRIPTEN_KEEPALIVE void zorbling_watch_leave() {
  Page& p = ThePage();
  if (!p.backend.Watching()) return;
  p.wanted.play = true;
  p.backend.RequestStop();
}
// Where the watch shown is: its pass and its score ("pass score"), or "" outside one.
EMSCRIPTEN_KEEPALIVE const char* zorbling_watch_position() {
  Page& p = ThePage();
  p.reply = p.backend.Watching() && p.game
                ? std::to_string(p.con->Passes()) + " " + std::to_string(p.game->s.Score)
                : "";
  return p.reply.c_str();
}

// Asks for the recording of the run so far; it is handed over at the next pass or poll.
EMSCRIPTEN_KEEPALIVE void zorbling_want_recording() { ThePage().recordingWanted = true; }

// Waits made and frames drawn, for the page's figures.
EMSCRIPTEN_KEEPALIVE double zorbling_waits() {
  return static_cast<double>(ThePage().backend.Waits());
}
EMSCRIPTEN_KEEPALIVE double zorbling_presents() {
  return static_cast<double>(ThePage().backend.Presents());
}
// The virtual clock in seconds.
EMSCRIPTEN_KEEPALIVE double zorbling_virtual_seconds() {
  Page& p = ThePage();
  return p.con ? static_cast<double>(p.con->Now()) / 1e9 : 0.0;
}

}  // extern "C"

int main() {
  Page& p = ThePage();
  p.backend.SetStepHook(AtStep);
  p.backend.SetPassReads([&p] { return zorb::PassReadsOf(p.game); });
  LocalStorage storage;
  zorb::PageScores scores(storage, [](const std::string& line) { zorbling_say(line.c_str()); });
  for (;;) {
    if (ThePage().wanted.watch)
      Watch();
    else
      Play(scores);
    if (!p.wanted.watch && !p.recording) return 1;
  }
}
