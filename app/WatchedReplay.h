// A run shown on a live backend (the window, a terminal), with what the program's side does for
// a replay being watched: a jump back starts the run over from the replay's text, taken at full
// speed to the jump's target (the output of the run left is dropped: the run that reaches the
// end prints it all), and the end is held on its last page with the verdict.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

#include "app/Session.h"
#include "platform/live/LiveBackend.h"

namespace zorb {

// How long the end of a replay is held at the game's own pace (--speed 100); a replay run at
// another speed holds it as much shorter or longer, and a pause holds it until played on.
constexpr std::chrono::seconds kReplayEndHold{5};
// kReplayEndHold at the run's speed.
inline std::chrono::nanoseconds ReplayEndHold(const Options& options) {
  return std::chrono::nanoseconds(kReplayEndHold) * 100 / std::max(options.speed, 1);
}

// Plays the session on live (whose keys only quit when the session is scripted), its output
// held in out and err; start runs once, on the first run's console. endHold: how long the end
// of a replay is held, in real time. Returns the exit status of the run that ended.
int PlayLive(Session& session, LiveBackend& live, const Pacing& pacing, HeldOutput& out,
             HeldOutput& err, std::chrono::nanoseconds endHold,
             const std::function<void(Console&)>& start = {});

}  // namespace zorb
