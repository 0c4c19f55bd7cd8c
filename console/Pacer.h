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

  Pacer() : origin_(Clock::now()) {}

  // The real moment at which virtual time v is due. If real time is already more than kMaxLag
  // past it, the clock is re-anchored so that v is due now.
  Clock::time_point Due(VirtualNs v);

  // Sleeps until t: a plain sleep to just before it, then a short spin for the rest, so the
  // wake-up is accurate without burning a core.
  static void SleepUntil(Clock::time_point t);

 private:
  Clock::time_point origin_;  // the real moment of virtual time 0
};

}  // namespace zorb
