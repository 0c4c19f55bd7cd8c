// Decoded terminal keys, turned into the PC's keyboard through the shared key mapping.
//
// With the kitty keyboard protocol every key reports its press, repeats and release, so the
// held keys are exactly the keys held down. Without it a terminal sends only presses and
// auto-repeats, and nothing at all for Shift, Alt and the lock keys pressed alone. There the
// arrow keys, Space and Insert are approximated:
// - a key's first report is a tap: it counts as held until the first pass that steers the
//   blaster has seen it, and no longer, so one tap moves the blaster exactly one cell;
// - a report of the same key within kFirstRepeatWait of the one before is an auto-repeat, and
//   from the first auto-repeat on the key is held until its repeats stop: held while the time
//   since the last repeat is at most two repeat intervals (plus one pass), the interval being
//   learned from the repeats seen (the median of the last few gaps; kDefaultInterval until two
//   repeats have come).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "platform/live/KeyMapping.h"
#include "platform/terminal/InputDecoder.h"

namespace zorb {

class TerminalKeys {
 public:
  using Clock = std::chrono::steady_clock;

  // What a key asks of the program besides the keyboard bytes.
  enum class Action { None, Quit, Suspend };

  // How long after a key's report another report of it still counts as its auto-repeat:
  // above the common first-repeat delays (X11 660 ms, the Linux console 250 ms). A keyboard
  // that waits longer only makes its first repeat a second tap.
  static constexpr std::chrono::milliseconds kFirstRepeatWait{700};
  // The repeat interval assumed until one has been seen: above the slowest common rate (the
  // Linux console repeats about 11 times a second, X11 25 times).
  static constexpr std::chrono::milliseconds kDefaultInterval{100};
  // Added to the two intervals: one game pass, so that a repeat late by a pass is not a
  // release.
  static constexpr std::chrono::milliseconds kSlack{9};

  explicit TerminalKeys(bool protocol = false) : protocol_(protocol) {}

  // Whether key releases are reported (the kitty keyboard protocol is on).
  void SetProtocol(bool on);
  bool Protocol() const { return protocol_; }

  // Acts on one decoded key or focus event received at real time now: typed keys go into the
  // console's key queue at once, held keys into the held state.
  Action Handle(const InputEvent& e, Console& con, Clock::time_point now);

  // Right before a pass samples the keyboard bytes: lets go of the approximated holds whose
  // repeats have stopped, then writes the held keys into the console's bytes. steers says
  // whether the pass moves the blaster (a tap is held until such a pass has seen it).
  void Sample(Console& con, Clock::time_point now, bool steers = true);

  // The repeat interval learned so far, and how long a repeating key stays held after its
  // last repeat.
  Clock::duration RepeatInterval() const;
  Clock::duration Linger() const { return 2 * RepeatInterval() + kSlack; }

  // Whether the terminal last reported Caps Lock on (only the protocol reports it).
  bool CapsLockOn() const { return capsLock_; }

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
  bool capsLock_ = false;
  std::uint64_t physicalDown_ = 0;  // by TermKey

  struct Approximation {
    bool down = false;       // reported within the wait for a repeat, or repeating
    bool repeating = false;  // held since its first auto-repeat
    Clock::time_point last{};
  };
  std::array<Approximation, 16> approx_{};  // by PcKey
  // The last gaps between two auto-repeats, in a ring.
  static constexpr int kGaps = 7;
  std::array<Clock::duration, kGaps> gaps_{};
  int gapCount_ = 0, nextGap_ = 0;
};

}  // namespace zorb
