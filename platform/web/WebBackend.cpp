#include "platform/web/WebBackend.h"

#include <emscripten.h>

#include <algorithm>
#include <array>

#include "console/Crc32.h"
#include "console/ExitStatus.h"
#include "platform/web/WebKeys.h"

// The page's side: each function calls the page's handler if the page has installed it.

// Puts rows y0 .. y0 + height - 1 of the 640 x 400 RGBA picture at rgba on the canvas.
EM_JS(void, zorbling_put_rows, (const std::uint8_t* rgba, int y0, int height), {
  if (Module.zorblingPutRows)
    Module.zorblingPutRows(HEAPU8.subarray(rgba + y0 * 2560, rgba + (y0 + height) * 2560), y0,
                           height);
});

// Schedules a tone: frequency (0: none) from start to end, virtual seconds; silenced: all
// sound stops at silenceAt first. now is the virtual clock at the call.
EM_JS(void, zorbling_tone,
      (int frequency, double start, double end, int silenced, double silenceAt, double now), {
        if (Module.zorblingTone)
          Module.zorblingTone(frequency, start, end, silenced, silenceAt, now);
      });

// Gives the browser control for ms milliseconds, or until the page hands something over
// (Module.zorblingWake), whichever comes first.
EM_ASYNC_JS(void, zorbling_wait, (double ms), {
  await new Promise(function(resolve) {
    var timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      Module.zorblingWake = null;
      resolve();
    }
    Module.zorblingWake = done;
  });
});

// Tells the page that a game was paused (1) or plays on (0).
EM_JS(void, zorbling_paused_changed, (int paused), {
  if (Module.zorblingPaused) Module.zorblingPaused(paused);
});

// Tells the page which screen is up (zorb::WebMode).
EM_JS(void, zorbling_mode_changed, (int mode), {
  if (Module.zorblingMode) Module.zorblingMode(mode);
});

namespace zorb {

WebBackend::WebBackend()
    : picture_(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, 0),
      rgba_(static_cast<std::size_t>(kPictureWidth) * kPictureHeight * 4, 255) {
  Timing timing;
  timing.presentBeforeWait = true;
  timing.lead = kLead;
  timing.longestBusy = kLongestBusy;
  SetTiming(timing);
  RestartClock();
}

// --- Events from the page ---

bool WebBackend::KeyDown(std::string_view code, bool repeat) {
  events_.push_back(Event{Event::Kind::Down, repeat, std::string(code)});
  return HeldKeyOfCode(code) || NamedKeyOfCode(code) || IsPauseCode(code);
}

void WebBackend::KeyUp(std::string_view code) {
  events_.push_back(Event{Event::Kind::Up, false, std::string(code)});
}

void WebBackend::Text(std::string_view utf8) {
  events_.push_back(Event{Event::Kind::Text, false, std::string(utf8)});
}

void WebBackend::Blur() { events_.push_back(Event{Event::Kind::Blur, false, {}}); }

void WebBackend::RequestPause(bool on) { events_.push_back(Event{Event::Kind::Pause, on, {}}); }

void WebBackend::Pad(int index, const PadState& state) {
  events_.push_back(Event{Event::Kind::Pad, false, {}, index, state});
}

void WebBackend::PadGone(int index) {
  events_.push_back(Event{Event::Kind::PadGone, false, {}, index, {}});
}

void WebBackend::RequestStop() { events_.push_back(Event{Event::Kind::Stop, false, {}}); }

void WebBackend::BeginRun() {
  std::erase_if(events_, [](const Event& e) { return e.kind == Event::Kind::Stop; });
  stopAsked_ = false;
  if (watching_)
    StartOver();
  else
    RestartClock();
  force_ = true;
}

void WebBackend::RequestStep() { events_.push_back(Event{Event::Kind::Step, false, {}}); }

void WebBackend::RequestSpeed(int speed) {
  events_.push_back(Event{Event::Kind::Speed, false, {}, speed, {}});
}

void WebBackend::RequestSeek(std::int64_t pass) {
  Event e{Event::Kind::Seek, false, {}};
  e.pass = pass;
  events_.push_back(e);
}

void WebBackend::RequestJump(bool forward) {
  events_.push_back(Event{Event::Kind::Jump, forward, {}});
}

void WebBackend::SetWatching(bool on) {
  SetPause(false);
  watching_ = on;
  SetKeysOnlyQuit(on);
  Replay() = ReplayControl();
  Held().ReleaseAll();
  Pads().ReleaseAll(Held());
  Hold(false);
}

void WebBackend::HoldEnded(Console& con) {
  while (!stopAsked_ && !Replay().RestartWanted()) {
    PresentFrame(con);
    WaitUntil(con, Clock::now() + std::chrono::seconds(1));
    Pump(con);
  }
}

void WebBackend::GiveControl(double ms) { zorbling_wait(ms); }

// --- The hooks ---

void WebBackend::PassStarting(Console& con) {
  if (stepHook_) stepHook_(con);
  LiveBackend::PassStarting(con);
}

void WebBackend::PollStarting(Console& con) {
  LiveBackend::PollStarting(con);
  if (!con.Stopped() && stepHook_) stepHook_(con);
}

void WebBackend::ToneCalled(Console& con, int, double, const Speaker::Result& result) {
  // A replay sounds at its own pace only, and not while it jumps.
  if (watching_ && Replay().Silent()) return;
  const ScheduledTone& t = result.tone;
  int frequency = t.frequency > 0 && t.end > t.start ? t.frequency : 0;
  if (frequency == 0 && !result.silenced) return;
  zorbling_tone(frequency, static_cast<double>(t.start) / 1e9, static_cast<double>(t.end) / 1e9,
                result.silenced ? 1 : 0, static_cast<double>(result.waitUntil) / 1e9,
                static_cast<double>(con.Now()) / 1e9);
}

// --- The browser's steps ---

void WebBackend::Pump(Console& con) {
  for (const Event& e : events_) {
    // What a key down says about its text holds for the text handed over right after it only
    // (the page hands both over from one keyboard event).
    if (e.kind != Event::Kind::Text && e.kind != Event::Kind::Down) {
      swallowText_ = false;
      textLetter_ = 0;
    }
    // A replay's keys come from its script: the page's do not reach the game.
    bool key = e.kind == Event::Kind::Down || e.kind == Event::Kind::Up ||
               e.kind == Event::Kind::Text || e.kind == Event::Kind::Pad;
    if (watching_ && key) continue;
    switch (e.kind) {
      case Event::Kind::Down: {
        swallowP_ = false;
        if (IsPauseCode(e.text) && InGame()) {
          if (!e.flag) SetPause(!Paused());
          swallowP_ = e.text == "KeyP";
          break;
        }
        // While paused the game takes no keys: none is carried into it when it goes on.
        if (Paused()) break;
        if (auto held = HeldKeyOfCode(e.text)) Held().Press(*held, e.flag);
        bool types = Held().TypingKeyDown(Crc32(e.text), e.flag);
        swallowText_ = !types;
        textLetter_ = LetterOfCode(e.text);
        if (auto named = NamedKeyOfCode(e.text); named && types) con.Keys().Push(KeyFor(*named));
        break;
      }
      case Event::Kind::Up:
        if (auto held = HeldKeyOfCode(e.text)) Held().Release(*held);
        Held().TypingKeyUp(Crc32(e.text));
        break;
      case Event::Kind::Text: {
        bool pausingP = swallowP_ && (e.text == "p" || e.text == "P");
        swallowP_ = false;
        // The page hands over a key's text right after the key.
        if (!pausingP && !Paused() && !swallowText_)
          TypeKeyText(con, e.text, textLetter_, Held().ShiftHeld());
        swallowText_ = false;
        textLetter_ = 0;
        break;
      }
      case Event::Kind::Blur:
        Held().ReleaseAll();
        Pads().ReleaseAll(Held());
        if (InGame() && !watching_) SetPause(true);
        break;
      case Event::Kind::Pause:
        SetPause(e.flag && (InGame() || watching_));
        break;
      case Event::Kind::Stop:
        stopAsked_ = true;
        con.Stop(kExitOk);
        break;
      case Event::Kind::Step:
        if (watching_ && Replay().Paused()) ReplayCommand(con, ReplayControl::Command::kStep);
        break;
      case Event::Kind::Speed: {
        if (!watching_) break;
        int want = ReplayControl::kSpeeds.front();
        for (int speed : ReplayControl::kSpeeds)
          if (speed <= e.pad) want = speed;
        while (Replay().Speed() < want) ReplayCommand(con, ReplayControl::Command::kFaster);
        while (Replay().Speed() > want) ReplayCommand(con, ReplayControl::Command::kSlower);
        break;
      }
      case Event::Kind::Seek:
        if (watching_) ReplayGoToPass(con, e.pass);
        break;
      case Event::Kind::Jump:
        if (watching_)
          ReplayCommand(con,
                        e.flag ? ReplayControl::Command::kForward : ReplayControl::Command::kBack);
        break;
      case Event::Kind::Pad:
        Pads().Update(e.pad, e.state, con, Held());
        break;
      case Event::Kind::PadGone:
        Pads().Remove(e.pad, Held());
        break;
    }
  }
  events_.clear();
}

void WebBackend::SetPause(bool on) {
  // A replay's pause is its controls' (a step lets the run go while it stays paused).
  if (on == (watching_ ? Replay().Paused() : Paused())) return;
  SetPaused(on);
  zorbling_paused_changed(on ? 1 : 0);
}

void WebBackend::InGameChanged(Console& con, bool inGame) {
  // The pause belongs to the game: none outlives it (a replay watched pauses anywhere).
  if (!inGame && !watching_) SetPause(false);
  UpdateMode(con);
}

void WebBackend::UpdateMode(Console& con) {
  WebMode mode = ModeOfPage(con.Screen().Bytes(), InGame(), con.TextEntry());
  if (modeTold_ && mode == mode_) return;
  mode_ = mode;
  modeTold_ = true;
  zorbling_mode_changed(static_cast<int>(mode));
}

bool WebBackend::BlinkShown(Clock::time_point now) const { return BlinkShownAfter(now - origin_); }

std::optional<LiveBackend::Clock::time_point> WebBackend::PresentFrame(Console& con) {
  const PageBytes& page = con.Screen().Bytes();
  bool blink = BlinkShown(Clock::now());
  bool all = force_;
  bool blinkChanged = blink != shownBlink_ && PageBlinks(page);
  bool pageChanged = page != shown_;
  // A line of text starts or ends without a change of the page: its mode is looked at here.
  if (pageChanged || (con.TextEntry() > 0) != (mode_ == WebMode::Initials)) UpdateMode(con);
  if (!all && !blinkChanged && !pageChanged) return std::nullopt;

  std::array<bool, kRows> changed = ChangedRows(page, blink, shown_, shownBlink_, all);
  shown_ = page;
  shownBlink_ = blink;
  force_ = false;

  // Each run of changed rows is drawn, turned into RGBA bytes and put on the canvas.
  for (int first = 0; first < kRows; ++first) {
    if (!changed[first]) continue;
    int last = first;
    while (last + 1 < kRows && changed[last + 1]) ++last;
    RenderRows(page, blink, picture_.data(), first, last);
    std::size_t from = static_cast<std::size_t>(first) * 16 * kPictureWidth;
    std::size_t to = static_cast<std::size_t>(last + 1) * 16 * kPictureWidth;
    for (std::size_t i = from; i < to; ++i) {
      std::uint32_t p = picture_[i];
      rgba_[i * 4] = static_cast<std::uint8_t>(p >> 16);
      rgba_[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
      rgba_[i * 4 + 2] = static_cast<std::uint8_t>(p);
    }
    zorbling_put_rows(rgba_.data(), first * 16, (last - first + 1) * 16);
    first = last;
  }
  ++presents_;
  return std::nullopt;
}

void WebBackend::WaitUntil(Console&, Clock::time_point t) {
  Clock::time_point now = Clock::now();
  // Paused, nothing is due until the page hands something over.
  if (Paused()) t = now + std::chrono::seconds(1);
  // A blinking page is drawn again when its phase turns.
  if (PageBlinks(shown_)) {
    auto since = now - origin_;
    Clock::time_point turn = origin_ + (since / kBlinkHalf + 1) * kBlinkHalf;
    t = std::min(t, turn);
  }
  double ms = std::chrono::duration<double, std::milli>(t - now).count();
  zorbling_wait(ms > 0 ? ms : 0);
  ++waits_;
}

}  // namespace zorb
