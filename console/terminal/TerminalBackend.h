// The program in a terminal: the page shown as ANSI text, keys sensed through the kitty
// keyboard protocol where the terminal speaks it (and approximated where it does not), tones
// handed to a sound sink, and real time made to follow the console's virtual clock.
//
// Everything happens inside the console's hooks, on the game's thread: while the game waits
// for its clock, the backend reads the keyboard, answers signals and shows at most 60 frames
// a second, each in one write of only the cells that changed.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/Console.h"
#include "console/Pacer.h"
#include "console/ToneSink.h"
#include "console/terminal/InputDecoder.h"
#include "console/terminal/Renderer.h"
#include "console/terminal/TerminalGuard.h"
#include "console/terminal/TerminalKeys.h"

namespace zorb {

struct TerminalOptions {
  // Whether the pass about to start moves the blaster: a key tapped in a terminal without key
  // releases is held until such a pass has seen it. Unset, every pass counts.
  std::function<bool()> steers;
  // How long the terminal may take to answer whether it speaks the keyboard protocol.
  std::chrono::milliseconds detectTimeout{500};
  // How long a lone Esc waits for the rest of an escape sequence before it is the Esc key.
  std::chrono::milliseconds escTimeout{50};
  int framesPerSecond = 60;
  // For a replay: the keys only quit (or suspend); the script drives the game.
  bool keysOnlyQuit = false;
};

class TerminalBackend : public Backend {
 public:
  using Clock = std::chrono::steady_clock;

  // The guard must be open. The sink, if any, sounds the tones.
  explicit TerminalBackend(TerminalGuard& guard, TerminalOptions options = {},
                           ToneSink* sink = nullptr);

  // Takes over the screen (alternate screen, hidden cursor, focus reports), asks whether the
  // terminal speaks the keyboard protocol and turns it on if so. Keys typed meanwhile are kept
  // for con.
  void Start(Console& con);

  bool KittyProtocol() const { return keys_.Protocol(); }
  // The auto-repeat interval learned from the keys held so far (without the protocol).
  Clock::duration RepeatInterval() const { return keys_.RepeatInterval(); }
  // Whether the terminal last reported Caps Lock on.
  bool CapsLockOn() const { return keys_.CapsLockOn(); }

  // What a terminal without the keyboard protocol shows before play.
  static constexpr std::string_view kLegacyNote =
      "This terminal reports no key releases: only the arrows, Space and Insert work here. "
      "Answer Y to continuous fire to move and shoot at once.";
  // The signal that ended the run (SIGINT, SIGTERM, SIGHUP, SIGQUIT), 0 if none did.
  int QuitSignal() const { return quitSignal_; }

  void PassStarting(Console& con) override;
  void PollStarting(Console& con) override;
  void ClockAdvanced(Console& con) override;
  void ToneCalled(Console& con, int frequency, double durationTicks,
                  const Speaker::Result& result) override;
  std::string TimeOfDay() override;

 private:
  // Waits until the console's clock is due in real time, serving the terminal meanwhile.
  void Pace(Console& con);
  // Signals, input and the Esc timeout.
  void Service(Console& con);
  void Present(Console& con);
  // While the terminal is too small to show the game: the game waits with its clock held,
  // keys other than quitting and suspending are ignored, and it goes on where it stopped.
  void WaitUnseen(Console& con);
  void Suspend(Console& con);
  void Resized();
  void Handle(const std::vector<InputEvent>& events, Console& con, Clock::time_point now);
  void Gone(Console& con);

  TerminalGuard& guard_;
  TerminalOptions options_;
  ToneSink* sink_;
  Pacer pacer_;
  InputDecoder decoder_;
  TerminalKeys keys_;
  Renderer renderer_;
  std::vector<InputEvent> events_;
  std::string frame_;
  Clock::duration framePeriod_;
  Clock::time_point nextFrame_{};
  Clock::time_point lastByte_{};
  int quitSignal_ = 0;
  bool unseen_ = false;
  bool played_ = false;  // a game pass has started
  // Where the keys of a replay go.
  struct IgnoredKeys : Backend {
    void PassStarting(Console&) override {}
    void PollStarting(Console&) override {}
    std::string TimeOfDay() override { return "00:00:00"; }
    Console con{*this};
  } ignored_;
};

}  // namespace zorb
