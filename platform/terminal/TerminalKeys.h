// Decoded terminal keys, turned into the PC's keyboard through the shared key mapping.
//
// With the kitty keyboard protocol every key reports its press, repeats and release, so the
// held keys are exactly the keys held down. Without it a terminal sends only presses and
// auto-repeats, and nothing at all for Shift, Alt and the lock keys pressed alone. There the
// arrow keys, Space and Insert are approximated:
// - each report of a key is a tap: it counts as held until a pass that acts on it has seen it,
//   and no longer, so a tap moves the blaster exactly one cell, however soon another follows;
// - unless the report follows the key's previous one at the auto-repeat rate (sooner than one
//   and a half repeat intervals, and never more than kLongestRepeatGap after it): from then on
//   the key is held until its repeats stop, held while the time since the last report is at
//   most two repeat intervals (plus one pass). The interval is learned from the repeats seen
//   (the median of the last few gaps; kDefaultInterval until one has been seen).
// A held key's first report and its first auto-repeat (after the keyboard's first-repeat
// delay) are thus two taps, and the hold begins with the second repeat.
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

  // The longest gap between two reports of a key that can be an auto-repeat, whatever interval
  // has been learned: above the slowest common rate (the Linux console repeats about 11 times
  // a second, X11 25 times), below the quickest taps of a player aiming (150 ms apart).
  static constexpr std::chrono::milliseconds kLongestRepeatGap{120};
  // The repeat interval assumed until one has been seen: above the slowest common rate.
  static constexpr std::chrono::milliseconds kDefaultInterval{100};
  // Added to the two intervals: one game pass, so that a repeat late by a pass is not a
  // release.
  static constexpr std::chrono::milliseconds kSlack{9};

  // The keys go into held, which outlives this (the live backend's, which samples them).
  explicit TerminalKeys(HeldKeys& held, bool protocol = false) : held_(held), protocol_(protocol) {}

  // Whether key releases are reported (the kitty keyboard protocol is on).
  void SetProtocol(bool on);
  bool Protocol() const { return protocol_; }

  // Acts on one decoded key or focus event received at real time now: typed keys go into the
  // console's key queue at once, held keys into the held state.
  Action Handle(const InputEvent& e, Console& con, Clock::time_point now);

  // Lets go of the approximated holds whose repeats have stopped by real time now: at every
  // pump of the input, so that a pass samples none of them.
  void EndStoppedRepeats(Clock::time_point now);

  // The repeat interval learned so far; the longest gap after which a report still starts a
  // hold; how long a repeating key stays held after its last repeat.
  Clock::duration RepeatInterval() const;
  Clock::duration RepeatGap() const;
  Clock::duration Linger() const { return 2 * RepeatInterval() + kSlack; }

  // The line about the lock keys to tell at exit: the protocol reports the state of Caps Lock
  // and Num Lock with every key, so the state at the first key that is no lock key is compared
  // with the state at the last. Without the protocol, and for Scroll Lock, nothing is known and
  // nothing is told.
  std::string LocksExitLine() const { return LockExitLine(lockStart_, lockEnd_); }

  // Nothing is held any more (focus lost, the program suspended).
  void ReleaseAll();

 private:
  // Keys held by more than one physical key (left and right Ctrl, ...) are released only when
  // the last of them goes up.
  void Down(PcKey k, TermKey physical, bool repeat);
  void Up(PcKey k, TermKey physical);
  // Returns whether the report is an auto-repeat of a key held.
  bool LegacyEvent(PcKey k, Clock::time_point now);
  void NoteGap(Clock::duration gap);
  // The lock state a key report of the protocol carries.
  void NoteLocks(const InputEvent& e);

  HeldKeys& held_;
  LockStates lockStart_, lockEnd_;
  bool protocol_;
  std::uint64_t physicalDown_ = 0;  // by TermKey

  struct Approximation {
    bool reported = false;   // last is the time of its latest report
    bool repeating = false;  // held: its reports come at the auto-repeat rate
    Clock::time_point last{};
  };
  std::array<Approximation, 16> approx_{};  // by PcKey
  // The last gaps between two auto-repeats, in a ring.
  static constexpr int kGaps = 7;
  std::array<Clock::duration, kGaps> gaps_{};
  int gapCount_ = 0, nextGap_ = 0;
};

}  // namespace zorb
