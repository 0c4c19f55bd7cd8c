#include "platform/terminal/TerminalBackend.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "console/ExitStatus.h"

namespace zorb {

namespace {

// A colour as a terminal reports it (rgb:ffff/ffff/ffff, #fff, a name): nothing that could
// end or add an escape sequence when it is written back.
bool PlainColour(std::string_view c) {
  if (c.empty() || c.size() > 64) return false;
  for (char ch : c) {
    bool ok = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
              ch == ':' || ch == '/' || ch == '#' || ch == '.';
    if (!ok) return false;
  }
  return true;
}

// P or Pause, without a command modifier.
bool IsPauseKey(const InputEvent& e) {
  if (e.kind != InputEvent::Kind::Key) return false;
  if (e.key == TermKey::Pause) return true;
  return e.key == TermKey::Char && (e.codepoint == 'p' || e.codepoint == 'P') &&
         (e.mods & (kModCtrl | kModAlt | kModSuper | kModHyper | kModMeta)) == 0;
}

// The keys of a replay's controls: P, Pause or Space pauses and plays on, . steps, Up or + and
// Down or - change the speed, Left and Right jump.
std::optional<ReplayControl::Command> ReplayCommandOf(const InputEvent& e) {
  using Command = ReplayControl::Command;
  if (e.kind != InputEvent::Kind::Key || e.action == KeyAction::Release) return std::nullopt;
  if (e.mods & (kModCtrl | kModAlt | kModSuper | kModHyper | kModMeta)) return std::nullopt;
  switch (e.key) {
    case TermKey::Pause:
      return Command::kPause;
    case TermKey::Up:
      return Command::kFaster;
    case TermKey::Down:
      return Command::kSlower;
    case TermKey::Left:
      return Command::kBack;
    case TermKey::Right:
      return Command::kForward;
    case TermKey::Char:
      switch (e.codepoint) {
        case 'p':
        case 'P':
        case ' ':
          return Command::kPause;
        case '.':
          return Command::kStep;
        case '+':
        case '=':
          return Command::kFaster;
        case '-':
          return Command::kSlower;
        default:
          return std::nullopt;
      }
    default:
      return std::nullopt;
  }
}

}  // namespace

TerminalBackend::TerminalBackend(TerminalGuard& guard, TerminalOptions options, ToneSink* sink)
    : LiveBackend(sink), guard_(guard), options_(options), keys_(Held(), false) {
  Timing timing;
  timing.framePeriod = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) /
                       std::max(options.framesPerSecond, 1);
  SetTiming(timing);
  SetKeysOnlyQuit(options.keysOnlyQuit);
  const char* tmux = std::getenv("TMUX");
  renderer_.SetInsideTmux(tmux && *tmux);
  renderer_.SetGlyphs(GlyphSet::OfLocale());
  guard_.SetDrain([this] { Drain(); });
}

TerminalBackend::~TerminalBackend() { guard_.SetDrain(nullptr); }

void TerminalBackend::Drain() {
  if (!answers_) return;
  // The device attributes: a query every terminal that answered at the start answers, after
  // everything it sent before it read the query.
  if (!guard_.Write("\x1b[c")) return;
  InputDecoder decoder;
  std::vector<InputEvent> events;
  char buf[4096];
  const auto deadline = Clock::now() + options_.detectTimeout;
  while (Clock::now() < deadline) {
    if (!guard_.Wait(deadline)) return;
    int n = guard_.Read(buf, sizeof buf);
    if (n < 0) return;
    events.clear();
    decoder.Feed(std::string_view(buf, static_cast<std::size_t>(n)), events);
    for (const InputEvent& e : events)
      if (e.kind == InputEvent::Kind::DeviceAttributes) return;
  }
}

void TerminalBackend::Start(Console& con) {
  guard_.Push("\x1b[?1049h", "\x1b[0m\x1b[?1049l");
  guard_.Push("\x1b[?25l", "\x1b[?25h");
  guard_.Push("\x1b[?1004h", "\x1b[?1004l");
  Resized();

  // Does the terminal speak the keyboard protocol? One that does answers the flags query
  // before the device attributes; one that does not answers only the device attributes.
  // Its default background is asked first: a terminal that tells it can be made black to its
  // edges and given its own colour back. Whether it answers the device status query is asked
  // too, before the attributes: one that does is kept from backing up with that question.
  guard_.Write("\x1b]11;?\x1b\\\x1b[?u\x1b[5n\x1b[c");
  bool kitty = false, status = false, answered = false;
  std::string background;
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
      } else if (e.kind == InputEvent::Kind::StatusReport) {
        status = true;
      } else if (e.kind == InputEvent::Kind::DeviceAttributes) {
        answered = true;
      } else if (e.kind == InputEvent::Kind::Background) {
        background = e.text;
      } else {
        typed.push_back(std::move(e));
      }
    }
  }
  answers_ = answered;
  flow_.SetOn(answered && status);
  if (PlainColour(background))
    guard_.Push("\x1b]11;#000000\x1b\\", "\x1b]11;" + background + "\x1b\\");
  if (kitty) {
    // Disambiguate (1), event types (2), all keys as escape codes (8), associated text (16).
    guard_.Push("\x1b[>27u", "\x1b[<u");
    keys_.SetProtocol(true);
  } else if (!options_.keysOnlyQuit) {
    renderer_.SetNote(kLegacyNote);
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
  Quit(con, kExitSignalBase + SIGHUP);
}

void TerminalBackend::Suspend(Console& con) {
  keys_.ReleaseAll();
  DropPending();  // the screen is drawn anew on the way back
  guard_.Suspend();
  flow_.Reset();  // an answer on its way was lost with the terminal's input
  TerminalGuard::TakeContinued();
  Resized();
  ResumeClock(con.Now());  // the game goes on where it stopped
}

bool TerminalBackend::PauseKey(const InputEvent& e, Clock::time_point now) {
  if (!InGame() || unseen_ || !IsPauseKey(e)) return false;
  if (!keys_.Protocol()) {
    // Every report is a press here: one soon after the last is a held P repeating.
    bool repeat = now - lastPauseKey_ < kPauseRepeatWait;
    lastPauseKey_ = now;
    if (repeat) return true;
  } else if (e.action != KeyAction::Press) {
    return true;
  }
  pausedByPlayer_ = !pausedByPlayer_;
  UpdatePause();
  return true;
}

bool TerminalBackend::ReplayKey(const InputEvent& e, Console& con, Clock::time_point now) {
  using Command = ReplayControl::Command;
  std::optional<Command> c = ReplayCommandOf(e);
  if (!c) {
    // Once it has ended, a replay is left with Esc, Q or Enter too.
    bool leaves = e.kind == InputEvent::Kind::Key && e.action == KeyAction::Press &&
                  (e.key == TermKey::Escape || e.key == TermKey::Enter ||
                   (e.key == TermKey::Char && (e.codepoint == 'q' || e.codepoint == 'Q')));
    if (leaves && Replay().HasEnded()) Quit(con, con.ExitStatus());
    return leaves && Replay().HasEnded();
  }
  // A held key repeats its step and its jump, not its pause or its change of speed. Without
  // key releases every report is a press: one soon after the last of the same key is taken
  // for its auto-repeat.
  bool repeats = *c == Command::kStep || *c == Command::kBack || *c == Command::kForward;
  bool repeat = e.action == KeyAction::Repeat;
  if (!keys_.Protocol()) {
    std::pair<TermKey, char32_t> key{e.key, e.codepoint};
    repeat = lastReplayKey_ == key && now - lastReplayKeyAt_ < kPauseRepeatWait;
    lastReplayKey_ = key;
    lastReplayKeyAt_ = now;
  }
  if (!repeat || repeats) ReplayCommand(con, *c);
  return true;
}

void TerminalBackend::ReplayLineChanged(const std::string& line) { renderer_.SetNote(line); }

void TerminalBackend::UpdatePause() {
  if (KeysOnlyQuit()) {
    // A replay's keys do nothing to the game: nothing is let go.
    Hold(unseen_ || (Replay().Paused() && !Replay().Jump()));
    return;
  }
  bool paused = unseen_ || pausedByPlayer_;
  if (paused == Paused()) return;
  // No key is carried across a pause: what is held when it ends is seen again at its next
  // report.
  keys_.ReleaseAll();
  SetPaused(paused);
}

void TerminalBackend::Handle(const std::vector<InputEvent>& events, Console& con,
                             Clock::time_point now) {
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Kind::StatusReport) {
      flow_.Answered();
      continue;
    }
    if (KeysOnlyQuit() && ReplayKey(e, con, now)) continue;
    if (PauseKey(e, now)) continue;
    // In a replay, typed keys go to a console that nobody reads; only quitting counts.
    // While the game cannot be seen or is paused, the same.
    bool ignored = KeysOnlyQuit() || unseen_ || pausedByPlayer_;
    switch (keys_.Handle(e, ignored ? ignored_.con : con, now)) {
      case TerminalKeys::Action::Quit:
        Quit(con, kExitOk);
        return;
      case TerminalKeys::Action::Suspend:
        Suspend(con);
        break;
      case TerminalKeys::Action::None:
        break;
    }
  }
}

void TerminalBackend::Pump(Console& con) {
  ReadInput(con);
  // While the terminal is too small to show the game, the game holds still as in a pause (the
  // too-small message is presented meanwhile) and goes on where it stopped once it fits.
  unseen_ = !con.Stopped() && !renderer_.Shown();
  UpdatePause();
}

void TerminalBackend::ReadInput(Console& con) {
  if (int sig = TerminalGuard::TakeQuitSignal()) {
    quitSignal_ = sig;
    Quit(con, kExitSignalBase + sig);
    return;
  }
  if (TerminalGuard::TakeSuspend()) Suspend(con);
  if (TerminalGuard::TakeContinued()) {
    // Stopped by a signal that could not be caught: the terminal may have been used meanwhile.
    guard_.Reassert();
    flow_.Reset();
    keys_.ReleaseAll();
    renderer_.Invalidate();
    ResumeClock(con.Now());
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
  keys_.EndStoppedRepeats(now);
}

bool TerminalBackend::Flush(Console& con) {
  if (pendingFrom_ >= pending_.size()) return true;
  int n = guard_.WriteSome(std::string_view(pending_).substr(pendingFrom_));
  if (n < 0) {
    DropPending();
    Gone(con);
    return false;
  }
  pendingFrom_ += static_cast<std::size_t>(n);
  if (pendingFrom_ < pending_.size()) return false;
  DropPending();
  return true;
}

void TerminalBackend::DropPending() {
  pending_.clear();
  pendingFrom_ = 0;
}

std::optional<LiveBackend::Clock::time_point> TerminalBackend::PresentFrame(Console& con) {
  // The terminal has not taken all of the last frame yet: this one is dropped, and a later one
  // brings the changes. Nothing waits for a slow terminal: input and signals are handled
  // meanwhile.
  if (!Flush(con)) return std::nullopt;
  const auto now = Clock::now();
  frame_.clear();
  // As much as the link has room for (all of it, on a terminal that does not answer); the rest
  // of the page's changes come in the frames after.
  const std::size_t room = flow_.Room(now);
  if (room > 0) {
    if (pausedByPlayer_) {
      shown_ = con.Screen().Bytes();
      ShowPause(shown_);
      renderer_.Frame(shown_, frame_, room);
    } else {
      renderer_.Frame(con.Screen().Bytes(), frame_, room);
    }
    flow_.Sending(frame_, now);
  }
  if (frame_.empty()) return std::nullopt;
  pending_.swap(frame_);
  pendingFrom_ = 0;
  Flush(con);
  return std::nullopt;  // frames keep to the frame timer's grid
}

void TerminalBackend::InGameChanged(Console&, bool inGame) {
  // Play begins: the note has been read, the field needs its rows.
  if (inGame) renderer_.SetNote({});
}

void TerminalBackend::WaitUntil(Console& con, Clock::time_point t) {
  if (decoder_.Waiting()) t = std::min(t, lastByte_ + options_.escTimeout);
  if (!guard_.Wait(t)) Gone(con);
}

}  // namespace zorb
