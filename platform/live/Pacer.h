// Makes real time follow the console's virtual clock, for the backends that show a run to a
// person. The game charges the clock (pauses, polls, passes, tones); a backend asks the pacer
// when the current virtual moment is due in real time and sleeps until then, presenting frames
// from inside the wait. A machine that falls behind skips ahead instead of racing to catch up.
#pragma once

#include <chrono>

#include "console/Machine.h"

namespace zorb {

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;

  // How far real time may lag behind the virtual clock before the pacer gives the lag up.
  static constexpr std::chrono::milliseconds kMaxLag{100};
  // How far the virtual clock may run ahead of real time before a backend sleeps. Many calls
  // cost less than this (a key poll is about 0.6 ms), so they run on in a short burst and the
  // backend sleeps once for several of them: fewer wake-ups, and no change anyone can see or
  // hear, as frames are 16 ms apart and tones play from their own queue.
  static constexpr std::chrono::microseconds kLead{2000};
  // The last stretch of a sleep that is spun instead of slept: a little more than a sleep
  // overshoots here (about 80 us with the kernel's default timer slack), so the spin itself
  // is short.
  static constexpr std::chrono::microseconds kSpin{120};

  // Virtual time 0 is due at origin.
  explicit Pacer(Clock::time_point origin = Clock::now()) : origin_(origin) {}

  // The real moment at which virtual time v is due, real time being now. If now is already
  // more than kMaxLag past it, the clock is re-anchored so that v is due now.
  Clock::time_point Due(VirtualNs v, Clock::time_point now);

  // From now on virtual time v is due at the real moment at: after a pause, the clock goes on
  // from where it stopped instead of racing to catch up.
  void Anchor(VirtualNs v, Clock::time_point at) {
    origin_ = at - std::chrono::nanoseconds(v / rate_);
  }
  // Real time follows the virtual clock rate times faster (1 unless set: a replay watched
  // faster), from virtual time v due at the real moment at.
  void SetRate(int rate, VirtualNs v, Clock::time_point at) {
    rate_ = rate > 0 ? rate : 1;
    Anchor(v, at);
  }
  int Rate() const { return rate_; }

  // Sleeps until t: a plain sleep to just before it, then a short spin for the rest, so the
  // wake-up is accurate without burning a core.
  static void SleepUntil(Clock::time_point t);

 private:
  Clock::time_point origin_;  // the real moment of virtual time 0
  int rate_ = 1;
};

}  // namespace zorb
