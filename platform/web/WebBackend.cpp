#include "platform/web/WebBackend.h"

#include <emscripten.h>

#include <array>

#include "console/Crc32.h"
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

// Waits for the browser's next display frame.
EM_ASYNC_JS(void, zorbling_next_frame, (), {
  await new Promise(function(resolve) { requestAnimationFrame(function() { resolve(); }); });
});

namespace zorb {

WebBackend::WebBackend()
    : picture_(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, 0),
      rgba_(static_cast<std::size_t>(kPictureWidth) * kPictureHeight * 4, 255) {
  Timing timing;
  timing.waitsAreFrames = true;
  timing.longestBusy = kLongestBusy;
  SetTiming(timing);
  RestartClock();
}

// --- Events from the page ---

bool WebBackend::KeyDown(std::string_view code, bool repeat) {
  events_.push_back(Event{Event::Kind::Down, repeat, std::string(code)});
  return HeldKeyOfCode(code) || NamedKeyOfCode(code);
}

void WebBackend::KeyUp(std::string_view code) {
  events_.push_back(Event{Event::Kind::Up, false, std::string(code)});
}

void WebBackend::Text(std::string_view utf8) {
  events_.push_back(Event{Event::Kind::Text, false, std::string(utf8)});
}

void WebBackend::Blur() { events_.push_back(Event{Event::Kind::Blur, false, {}}); }

void WebBackend::Pad(int index, const PadState& state) {
  events_.push_back(Event{Event::Kind::Pad, false, {}, index, state});
}

void WebBackend::PadGone(int index) {
  events_.push_back(Event{Event::Kind::PadGone, false, {}, index, {}});
}

// --- The hooks ---

void WebBackend::SampleKeys(Console& con, Clock::time_point, PassReads reads) {
  if (stepHook_) stepHook_(con);
  pads_.SetFrontEndPolling(false);
  held_.Sample(con, reads);
}

void WebBackend::PollStarting(Console& con) {
  LiveBackend::PollStarting(con);
  if (!con.Stopped() && stepHook_) stepHook_(con);
}

void WebBackend::ToneCalled(Console& con, int, double, const Speaker::Result& result) {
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
    switch (e.kind) {
      case Event::Kind::Down: {
        if (auto held = HeldKeyOfCode(e.text)) held_.Press(*held, e.repeat);
        bool types = held_.TypingKeyDown(Crc32(e.text), e.repeat);
        swallowText_ = !types;
        textLetter_ = LetterOfCode(e.text);
        if (auto named = NamedKeyOfCode(e.text); named && types) con.Keys().Push(KeyFor(*named));
        break;
      }
      case Event::Kind::Up:
        if (auto held = HeldKeyOfCode(e.text)) held_.Release(*held);
        held_.TypingKeyUp(Crc32(e.text));
        break;
      case Event::Kind::Text:
        // The page hands over a key's text right after the key.
        if (!swallowText_) TypeKeyText(con, e.text, textLetter_, held_.ShiftHeld());
        swallowText_ = false;
        textLetter_ = 0;
        break;
      case Event::Kind::Blur:
        held_.ReleaseAll();
        pads_.ReleaseAll(held_);
        break;
      case Event::Kind::Pad:
        pads_.Update(e.pad, e.state, con, held_);
        break;
      case Event::Kind::PadGone:
        pads_.Remove(e.pad, held_);
        break;
    }
  }
  events_.clear();
}

bool WebBackend::BlinkShown(Clock::time_point now) const { return BlinkShownAfter(now - origin_); }

std::optional<LiveBackend::Clock::time_point> WebBackend::PresentFrame(Console& con) {
  const PageBytes& page = con.Screen().Bytes();
  bool blink = BlinkShown(Clock::now());
  bool all = force_;
  bool blinkChanged = blink != shownBlink_ && PageBlinks(page);
  if (!all && !blinkChanged && page == shown_) return std::nullopt;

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
  // The browser keeps its own frame rate: the next frame comes with the next wait.
  return std::nullopt;
}

void WebBackend::WaitUntil(Console&, Clock::time_point) {
  zorbling_next_frame();
  ++frames_;
}

}  // namespace zorb
