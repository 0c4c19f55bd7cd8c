#include "console/terminal/TerminalBackend.h"

#include <algorithm>
#include <csignal>

#include "console/ExitStatus.h"

namespace zorb {

TerminalBackend::TerminalBackend(TerminalGuard& guard, TerminalOptions options, ToneSink* sink)
    : LiveBackend(sink), guard_(guard), options_(options), keys_(false, options.linger) {
  Timing timing;
  timing.framePeriod = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) /
                       std::max(options.framesPerSecond, 1);
  SetTiming(timing);
  SetKeysOnlyQuit(options.keysOnlyQuit);
}

void TerminalBackend::Start(Console& con) {
  guard_.Push("\x1b[?1049h", "\x1b[0m\x1b[?1049l");
  guard_.Push("\x1b[?25l", "\x1b[?25h");
  guard_.Push("\x1b[?1004h", "\x1b[?1004l");
  Resized();

  // Does the terminal speak the keyboard protocol? One that does answers the flags query
  // before the device attributes; one that does not answers only the device attributes.
  guard_.Write("\x1b[?u\x1b[c");
  bool kitty = false, answered = false;
  std::vector<InputEvent> typed;
  auto deadline = Clock::now() + options_.detectTimeout;
  char buf[4096];
  while (!answered && Clock::now() < deadline) {
    if (!guard_.Wait(deadline)) break;
    int n = guard_.Read(buf, sizeof buf);
    if (n < 0) break;
    events_.clear();
    decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), events_);
    for (InputEvent& e : events_) {
      if (e.kind == InputEvent::Kind::KittyFlags) {
        kitty = true;
      } else if (e.kind == InputEvent::Kind::DeviceAttributes) {
        answered = true;
      } else {
        typed.push_back(std::move(e));
      }
    }
  }
  if (kitty) {
    // Disambiguate (1), event types (2), all keys as escape codes (8), associated text (16).
    guard_.Push("\x1b[>27u", "\x1b[<u");
    keys_.SetProtocol(true);
  }
  Handle(typed, con, Clock::now());
  RestartClock();
}

void TerminalBackend::Resized() {
  int cols = 0, rows = 0;
  guard_.Size(cols, rows);
  renderer_.Resize(cols, rows);
}

void TerminalBackend::Gone(Console& con) {
  quitSignal_ = SIGHUP;
  con.Stop(kExitSignalBase + SIGHUP);
}

void TerminalBackend::Suspend() {
  keys_.ReleaseAll();
  guard_.Suspend();
  TerminalGuard::TakeContinued();
  Resized();
}

void TerminalBackend::Handle(const std::vector<InputEvent>& events, Console& con,
                             Clock::time_point now) {
  for (const InputEvent& e : events) {
    // In a replay, typed keys go to a console that nobody reads; only quitting counts.
    switch (keys_.Handle(e, KeysOnlyQuit() ? ignored_.con : con, now)) {
      case TerminalKeys::Action::Quit:
        con.Stop(kExitOk);
        return;
      case TerminalKeys::Action::Suspend:
        Suspend();
        break;
      case TerminalKeys::Action::None:
        break;
    }
  }
}

void TerminalBackend::Pump(Console& con) {
  if (int sig = TerminalGuard::TakeQuitSignal()) {
    quitSignal_ = sig;
    con.Stop(kExitSignalBase + sig);
    return;
  }
  if (TerminalGuard::TakeSuspend()) Suspend();
  if (TerminalGuard::TakeContinued()) {
    // Stopped by a signal that could not be caught: the terminal may have been used meanwhile.
    guard_.Reassert();
    keys_.ReleaseAll();
    renderer_.Invalidate();
  }
  if (TerminalGuard::TakeResized()) Resized();

  auto now = Clock::now();
  events_.clear();
  char buf[4096];
  for (;;) {
    int n = guard_.Read(buf, sizeof buf);
    if (n < 0) {
      Gone(con);
      return;
    }
    if (n == 0) break;
    decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), events_);
    lastByte_ = now;
    if (n < static_cast<int>(sizeof buf)) break;
  }
  if (decoder_.Waiting() && now - lastByte_ >= options_.escTimeout) decoder_.Timeout(events_);
  Handle(events_, con, now);
}

std::optional<LiveBackend::Clock::time_point> TerminalBackend::PresentFrame(Console& con) {
  frame_.clear();
  renderer_.Frame(con.Screen().Bytes(), frame_);
  if (!frame_.empty() && !guard_.Write(frame_)) Gone(con);
  return std::nullopt;  // frames keep to the frame timer's grid
}

void TerminalBackend::WaitUntil(Console& con, Clock::time_point t) {
  if (decoder_.Waiting()) t = std::min(t, lastByte_ + options_.escTimeout);
  if (!guard_.Wait(t)) Gone(con);
}

}  // namespace zorb
