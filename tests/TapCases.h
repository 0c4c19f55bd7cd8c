// Presses and releases against the game's passes, one table for every backend's input path
// (the window's SDL events, the browser's key codes, the terminal's key reports): a tap, however
// short and wherever it falls, is seen by exactly one pass that acts on it, and a held key is
// seen as long as it is held.
//
// The passes come every 8 ms, pass n at n * 8 ms, with the game's Turn running 1 to 12 from pass
// 0: pass n steers the blaster when n is a multiple of 6 (Turn 1 and 7) and may fire when n is
// even (odd Turn). Events fall between passes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/live/KeyMapping.h"

namespace zorb::testing {

inline constexpr int kTapPassMs = 8;

inline PassReads TapPassReads(int pass) { return {pass % 6 == 0, pass % 2 == 0}; }

// The two kinds of key: one that steers (the left arrow, LockKeysDown 32) and one that fires
// (Caps Lock, LockKeysDown 64).
enum class TapKey { Steer, Fire };
inline int TapKeyBit(TapKey k) { return k == TapKey::Steer ? 32 : 64; }

struct TapEvent {
  int ms;
  bool down;
};

struct TapCase {
  const char* name;
  TapKey key;
  std::vector<TapEvent> events;
  int steeringPassesSeen;  // passes that steer and find the key down: cells moved
  int firingPassesSeen;    // passes that may fire and find the key down
  int lastPassSeen;        // -1 if none
};

inline const std::vector<TapCase>& TapCases() {
  static const std::vector<TapCase> cases = {
      {"a 5 ms tap between two passes", TapKey::Steer, {{10, true}, {15, false}}, 1, 3, 6},
      {"a 5 ms tap just after a steering pass", TapKey::Steer, {{49, true}, {54, false}}, 1, 3, 12},
      {"a 1 ms tap just before a steering pass", TapKey::Steer, {{46, true}, {47, false}}, 1, 1, 6},
      {"a tap over several passes that do not steer",
       TapKey::Steer,
       {{10, true}, {40, false}},
       1,
       3,
       6},
      {"a hold across two steering passes", TapKey::Steer, {{20, true}, {100, false}}, 2, 5, 12},
      {"a hold let go right after a steering pass",
       TapKey::Steer,
       {{50, true}, {97, false}},
       1,
       3,
       12},
      {"two taps between the same two steering passes",
       TapKey::Steer,
       {{10, true}, {15, false}, {26, true}, {31, false}},
       1,
       3,
       6},
      {"two taps 150 ms apart",
       TapKey::Steer,
       {{10, true}, {15, false}, {160, true}, {165, false}},
       2,
       5,
       24},
      {"a 5 ms tap of fire before a pass that may fire",
       TapKey::Fire,
       {{9, true}, {14, false}},
       0,
       1,
       2},
      {"a 5 ms tap of fire just after a pass that may fire",
       TapKey::Fire,
       {{17, true}, {22, false}},
       0,
       1,
       4},
      {"fire held over two passes that may fire", TapKey::Fire, {{9, true}, {40, false}}, 0, 2, 5},
  };
  return cases;
}

struct TapOutcome {
  int steeringPassesSeen = 0;
  int firingPassesSeen = 0;
  int lastPassSeen = -1;
};

// Plays one case on an input path: send(event) hands an event to the path at its time, and
// pass(n) makes pass n, returning the LockKeysDown byte the pass sampled.
inline TapOutcome PlayTapCase(const TapCase& c, const std::function<void(const TapEvent&)>& send,
                              const std::function<int(int)>& pass, int passes = 40) {
  TapOutcome out;
  std::size_t next = 0;
  for (int n = 0; n < passes; ++n) {
    while (next < c.events.size() && c.events[next].ms < n * kTapPassMs) send(c.events[next++]);
    bool seen = (pass(n) & TapKeyBit(c.key)) != 0;
    if (!seen) continue;
    PassReads reads = TapPassReads(n);
    out.steeringPassesSeen += reads.steers;
    out.firingPassesSeen += reads.fires;
    out.lastPassSeen = n;
  }
  return out;
}

inline std::string Describe(const TapOutcome& o) {
  return std::to_string(o.steeringPassesSeen) + " steering, " + std::to_string(o.firingPassesSeen) +
         " firing, last " + std::to_string(o.lastPassSeen);
}

inline bool operator==(const TapOutcome& o, const TapCase& c) {
  return o.steeringPassesSeen == c.steeringPassesSeen && o.firingPassesSeen == c.firingPassesSeen &&
         o.lastPassSeen == c.lastPassSeen;
}

}  // namespace zorb::testing
