// Decoded terminal keys, turned into the PC's keyboard through the shared key mapping.
//
// With the kitty keyboard protocol every key reports its press, repeats and release, so the
// held keys are exactly the keys held down. Without it a terminal sends only presses and
// auto-repeats, and nothing at all for Shift, Alt and the lock keys pressed alone; the arrow
// keys, Space and Insert then count as held from their press until their auto-repeat stops:
// first for longer than the keyboard's first-repeat delay, then, once repeats flow, for longer
// than a few repeat intervals.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "console/KeyMapping.h"
#include "console/terminal/InputDecoder.h"
#include "console/terminal/TerminalOptions.h"

namespace zorb {

class TerminalKeys {
 public:
  using Clock = std::chrono::steady_clock;

  // What a key asks of the program besides the keyboard bytes.
  enum class Action { None, Quit, Suspend };

  explicit TerminalKeys(bool protocol = false, RepeatLinger linger = {})
      : protocol_(protocol), linger_(linger) {}

  // Whether key releases are reported (the kitty keyboard protocol is on).
  void SetProtocol(bool on);
  bool Protocol() const { return protocol_; }

  // Acts on one decoded key or focus event received at real time now: typed keys go into the
  // console's key queue at once, held keys into the held state.
  Action Handle(const InputEvent& e, Console& con, Clock::time_point now);

  // Right before a pass samples the keyboard bytes: lets go of the approximated holds whose
  // repeats have stopped, then writes the held keys into the console's bytes.
  void Sample(Console& con, Clock::time_point now);

  // Nothing is held any more (focus lost, the program suspended).
  void ReleaseAll();
  // A poll of the screens around the game: taps seen there are not carried into a game.
  void ForgetTaps() { held_.ForgetTaps(); }

  const HeldKeys& Held() const { return held_; }

 private:
  // Keys held by more than one physical key (left and right Ctrl, ...) are released only when
  // the last of them goes up.
  void Down(PcKey k, TermKey physical, bool repeat);
  void Up(PcKey k, TermKey physical);
  void LegacyEvent(PcKey k, Clock::time_point now);

  HeldKeys held_;
  bool protocol_;
  RepeatLinger linger_;
  std::uint64_t physicalDown_ = 0;  // by TermKey

  struct Approximation {
    bool down = false;
    bool repeating = false;
    Clock::time_point last{};
  };
  std::array<Approximation, 16> approx_{};  // by PcKey
};

}  // namespace zorb
