// The program in a web page: the game on the browser backend, recorded into memory as it runs,
// and the functions the page calls (its keys, and the page API for tests and bots).
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/PassReads.h"
#include "console/Recorder.h"
#include "frontend/FrontEnd.h"
#include "game/StateReport.h"
#include "headless/ScriptRunner.h"
#include "platform/web/WebBackend.h"

// Hands a finished recording to the page.
EM_JS(void, zorbling_recording_ready, (const char* text), {
  if (Module.zorblingRecordingReady) Module.zorblingRecordingReady(UTF8ToString(text));
});

namespace {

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

// Frames waited for and frames drawn, for the page's figures.
EMSCRIPTEN_KEEPALIVE double zorbling_frames() {
  return static_cast<double>(ThePage().backend.Frames());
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
  zorb::RunProgram(game);
  return 0;
}
