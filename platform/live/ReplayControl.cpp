/*
 * Turns a viewer's commands into pause, step, speed and jump state, and tells the run at each wait
 * whether it is held. Do and GoToPass set the jump; a target behind the run also asks for a
 * restart, and HoldNow cannot end that jump until Restarted has cleared the request. Ended drops a
 * jump or step in progress and fixes the verdict that Line then shows.
 */
#include "platform/live/ReplayControl.h"

#include <algorithm>
#include <cstdio>

namespace zorb {

namespace {

// A pass is reached as it starts; pass 0, before the first pass, is the start of the run.
bool Reached(const ReplayControl::Target& t, ReplayControl::Position at, bool passStarting) {
  return t.byPass ? (passStarting || t.value == 0) && at.passes >= t.value : at.now >= t.value;
}

bool Behind(const ReplayControl::Target& t, ReplayControl::Position at) {
  return t.byPass ? t.value < at.passes : t.value < at.now;
}

}  // namespace

void ReplayControl::Do(Command c, Position at) {
  switch (c) {
    case Command::kPause:
      paused_ = !paused_;
      stepping_ = false;
      break;
    case Command::kStep:
      paused_ = false;
      stepping_ = true;
      stepMost_ = at.now + kStepMost;
      break;
    case Command::kFaster:
      speedIndex_ = std::min(speedIndex_ + 1, kSpeeds.size() - 1);
      break;
    case Command::kSlower:
      speedIndex_ = speedIndex_ > 0 ? speedIndex_ - 1 : 0;
      break;
    case Command::kBack:
    case Command::kForward: {
      if (ended_ && c == Command::kForward) break;
      // From the target of a jump in progress, so that presses add up.
      VirtualNs from = jump_ && !jump_->byPass ? jump_->value : at.now;
      // Three presses back at 25 s aim at 15 s, 5 s and then 0, not -5 s.
      VirtualNs to = c == Command::kBack ? std::max<VirtualNs>(0, from - kJump) : from + kJump;
      Target t{false, to};
      // A restart once wanted stays wanted: back and then forward at 25 s aims at 25 s again, yet
      // the run still starts over.
      bool restart = restart_ || Behind(t, at);
      if (restart && !restartable_) break;
      jump_ = t;
      restart_ = restart;
      break;
    }
  }
}

void ReplayControl::GoToPass(std::int64_t pass, Position at) {
  Target t{true, std::max<std::int64_t>(0, pass)};
  bool restart = restart_ || Behind(t, at);
  if (restart && !restartable_) return;
  // The start of this pass is over, so a jump to it would run on to the next one.
  if (!restart && t.value == at.passes) return;
  jump_ = t;
  restart_ = restart;
}

bool ReplayControl::HoldNow(Position at, bool passStarting, bool& jumpEnded) {
  jumpEnded = false;
  // The jump ends before the checks below, so a run that was paused when it began is held in this
  // same call.
  if (jump_ && !restart_ && Reached(*jump_, at, passStarting)) {
    jump_.reset();
    jumpEnded = true;
  }
  if (stepping_ && !jump_ && (passStarting || (!at.inGame && at.now >= stepMost_))) {
    stepping_ = false;
    paused_ = true;
  }
  return paused_ && !jump_;
}

void ReplayControl::Ended(bool asRecorded, std::int64_t line) {
  ended_ = true;
  asRecorded_ = asRecorded;
  line_ = line;
  jump_.reset();
  stepping_ = false;
}

std::string ReplayControl::Verdict() const {
  if (!ended_) return {};
  return asRecorded_ ? "played as recorded" : "differs at line " + std::to_string(line_);
}

std::string ReplayControl::Clock(VirtualNs t) {
  // Part seconds are cut, not rounded: 83.9 s gives 83, shown as 1:23.
  long long seconds = std::max<VirtualNs>(0, t) / 1'000'000'000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02lld", seconds / 60, seconds % 60);
  return buf;
}

std::string ReplayControl::Line(Position at) const {
  if (ended_) return "replay: " + Verdict();
  if (jump_)
    return "replay jumping to " +
           (jump_->byPass ? "pass " + std::to_string(jump_->value) : Clock(jump_->value));
  if (paused_) return "replay paused " + Clock(at.now);
  return "replay " + std::to_string(Speed()) + "x " + Clock(at.now);
}

}  // namespace zorb
