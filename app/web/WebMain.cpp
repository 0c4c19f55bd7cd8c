// The program in a web page: the game on the browser backend, recorded into memory as it runs,
// the high scores in the page's local storage, and the functions the page calls (its keys, its
// pause button and touch controls, and the page API for tests and bots).
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/PassReads.h"
#include "app/web/PageScores.h"
#include "console/Recorder.h"
#include "frontend/FrontEnd.h"
#include "game/StateReport.h"
#include "headless/ScriptRunner.h"
#include "platform/web/WebBackend.h"

// Hands a finished recording to the page.
EM_JS(void, zorbling_recording_ready, (const char* text), {
  if (Module.zorblingRecordingReady) Module.zorblingRecordingReady(UTF8ToString(text));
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

struct Page {
  zorb::WebBackend backend;
  zorb::Console* con = nullptr;
  zorb::Game* game = nullptr;
  zorb::Recorder* recorder = nullptr;
  std::FILE* recording = nullptr;
  char* recordingData = nullptr;
  std::size_t recordingSize = 0;
  bool recordingWanted = false;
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
  p.recording = open_memstream(&p.recordingData, &p.recordingSize);
  if (!p.recording) return 1;
  auto state = [&p] { return zorb::StateJson(*p.game); };
  zorb::Recorder recorder(p.backend, p.recording, state);
  zorb::Console con(recorder);
  zorb::Game game(con);
  p.con = &con;
  p.game = &game;
  p.recorder = &recorder;
  p.backend.SetStepHook(AtStep);
  p.backend.SetPassReads([&p] { return zorb::PassReadsOf(p.game); });
  LocalStorage storage;
  zorb::PageScores scores(storage, [](const std::string& line) { zorbling_say(line.c_str()); });
  zorb::RunProgram(game, &scores);
  return 0;
}
