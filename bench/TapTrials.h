// Taps and holds against a real game on a live backend, in real time: how soon a tap moves the
// blaster and by how many cells, and how soon the blaster stops once a held key is let go.
//
// A trial starts a game on the backend's console and plays it while a second thread, the
// typist, sends keys at chosen moments as the player's keyboard would: ten taps of 5 ms,
// right and left in turn, 220 to 280 ms apart (a random phase against the game's passes), then
// the right key held for 600 ms. A terminal without key releases is sent what it would send
// instead: one report per tap, and for the hold a press, its first auto-repeat 500 ms later and
// a repeat every 30 ms until 600 ms; there the key counts as let go at its last repeat.
//
// Measured per tap: the real time from the press to the pass that moved the blaster, and the
// cells it moved; per hold: the time from the release to the first steering pass that left the
// blaster where it was, the cells it moved after the release and when it moved last. A trial in
// which the game cost the blaster says nothing about the keys and is left out (counted as lost).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/PassReads.h"
#include "game/Game.h"

namespace zorb::bench {

enum class Side { Right, Left };

struct TapFigures {
  std::vector<double> tapToMoveMs;  // taps that moved the blaster
  int taps = 0;
  int oneCellTaps = 0;  // taps that moved it exactly one cell
  std::vector<double> releaseToStopMs;
  std::vector<double> lastMoveAfterReleaseMs;  // holds that moved the blaster after the release
  std::vector<int> cellsAfterRelease;
  int lostTrials = 0;
};

// Plays one trial on g, whose console's backend must already be open; key(side, down) sends a
// key going down or up (called from the typist's thread). releases says whether the backend
// is sent releases.
inline void PlayTapTrial(Game& g, const std::function<void(Side, bool)>& key, bool releases,
                         std::mt19937& rng, TapFigures& f) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  SetUpGame(g);
  const int blasters = g.s.BlastersLeft;

  // The schedule, in real time from now.
  const Clock::time_point t0 = Clock::now() + milliseconds(300);
  std::vector<Clock::time_point> tapAt;
  for (int i = 0; i < 10; ++i)
    tapAt.push_back(t0 + milliseconds(250 * i + static_cast<int>(rng() % 61) - 30));
  const Clock::time_point holdAt = tapAt.back() + milliseconds(400);
  Clock::time_point releasedAt{};

  std::thread typist([&] {
    for (std::size_t i = 0; i < tapAt.size(); ++i) {
      Side side = i % 2 == 0 ? Side::Right : Side::Left;
      std::this_thread::sleep_until(tapAt[i]);
      tapAt[i] = Clock::now();
      key(side, true);
      if (releases) {
        std::this_thread::sleep_for(milliseconds(5));
        key(side, false);
      }
    }
    std::this_thread::sleep_until(holdAt);
    key(Side::Right, true);
    if (releases) {
      std::this_thread::sleep_until(holdAt + milliseconds(600));
      releasedAt = Clock::now();
      key(Side::Right, false);
    } else {
      for (auto t = holdAt + milliseconds(500); t <= holdAt + milliseconds(600);
           t += milliseconds(30)) {
        std::this_thread::sleep_until(t);
        key(Side::Right, true);
        releasedAt = Clock::now();
      }
    }
  });

  struct Step {
    Clock::time_point at;
    bool steers;
    bool moved;
  };
  std::vector<Step> steps;
  const Clock::time_point end = holdAt + milliseconds(1200);
  bool lost = false;
  while (Clock::now() < end) {
    int before = g.s.BlasterPos;
    bool steers = SteersThisPass(g);
    if (GamePass(g) != PassResult::Continue || g.s.BlastersLeft != blasters) {
      lost = true;
      break;
    }
    steps.push_back({Clock::now(), steers, g.s.BlasterPos != before});
  }
  typist.join();
  if (lost) {
    ++f.lostTrials;
    return;
  }

  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  for (Clock::time_point at : tapAt) {
    ++f.taps;
    int cells = 0;
    double first = -1;
    for (const Step& s : steps) {
      if (s.at < at || s.at >= at + milliseconds(180) || !s.moved) continue;
      if (first < 0) first = ms(s.at - at);
      ++cells;
    }
    if (first >= 0) f.tapToMoveMs.push_back(first);
    f.oneCellTaps += cells == 1;
  }
  int after = 0;
  double stop = -1, lastMove = -1;
  for (const Step& s : steps) {
    if (s.at <= releasedAt) continue;
    if (s.moved && stop < 0) {
      ++after;
      lastMove = ms(s.at - releasedAt);
    }
    if (stop < 0 && s.steers && !s.moved) stop = ms(s.at - releasedAt);
  }
  f.cellsAfterRelease.push_back(after);
  if (stop >= 0) f.releaseToStopMs.push_back(stop);
  if (lastMove >= 0) f.lastMoveAfterReleaseMs.push_back(lastMove);
}

// The figures as the benchmark's counters.
inline void ReportTapFigures(benchmark::State& state, const TapFigures& f) {
  auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
  };
  auto most = [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
  };
  std::vector<double> after(f.cellsAfterRelease.begin(), f.cellsAfterRelease.end());
  state.counters["taps"] = f.taps;
  state.counters["one_cell_%"] = f.taps ? 100.0 * f.oneCellTaps / f.taps : 0.0;
  state.counters["tap_to_move_ms"] = mean(f.tapToMoveMs);
  state.counters["tap_to_move_max_ms"] = most(f.tapToMoveMs);
  state.counters["release_to_stop_ms"] = mean(f.releaseToStopMs);
  state.counters["release_to_stop_max_ms"] = most(f.releaseToStopMs);
  state.counters["cells_after_release"] = mean(after);
  state.counters["last_move_after_release_max_ms"] = most(f.lastMoveAfterReleaseMs);
  state.counters["lost_trials"] = f.lostTrials;
}

}  // namespace zorb::bench
