#include "platform/live/LiveBackend.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace zorb {

namespace {

// While a replay jumps, input is still looked at this often, so that the player can quit.
constexpr std::chrono::milliseconds kJumpPump{10};

}  // namespace

void LiveBackend::RestartClock() {
  Clock::time_point now = RealNow();
  pacer_ = Pacer(now);
  if (keysOnlyQuit_) pacer_.SetRate(replay_.Speed(), 0, now);
  nextFrame_ = now;
  lastWait_ = now;
}

void LiveBackend::ResumeClock(VirtualNs v) {
  Clock::time_point now = RealNow();
  pacer_.Anchor(v, now);
  nextFrame_ = now;
}

void LiveBackend::PumpNow(Console& con) {
  Pump(con);
  lastPump_ = RealNow();
}

ReplayControl::Position LiveBackend::PositionOf(const Console& con) const {
  const VirtualNs perPass = con.GetPacing().perPass, usual = Pacing{}.perPass;
  VirtualNs now = con.Now();
  if (perPass > 0 && perPass != usual)
    now = static_cast<VirtualNs>(static_cast<long double>(now) * usual / perPass);
  return ReplayControl::Position{now, con.Passes(), inGame_};
}

void LiveBackend::FollowReplay(Console& con, bool passStarting) {
  bool jumpEnded = false;
  Hold(replay_.HoldNow(PositionOf(con), passStarting, jumpEnded));
  if (jumpEnded) {
    // Back to the speed chosen from here, and this moment shown at once.
    Clock::time_point now = RealNow();
    pacer_.SetRate(replay_.Speed(), con.Now(), now);
    nextFrame_ = now;
  }
}

void LiveBackend::Follow(Console& con) {
  for (;;) {
    Clock::time_point now = RealNow();
    if (keysOnlyQuit_) {
      FollowReplay(con, false);
      if (replay_.Jump()) {
        // Full speed: no wait and no frame until the target.
        if (now - lastPump_ >= kJumpPump) PumpNow(con);
        return;
      }
    }
    Clock::time_point due = pacer_.Due(con.Now(), now);
    if (now - lastPump_ >= timing_.pumpEvery) PumpNow(con);
    if (con.Stopped()) return;
    if (paused_) {
      HoldWhilePaused(con);
      if (con.Stopped()) return;
      continue;
    }
    if (!timing_.presentBeforeWait && now >= nextFrame_) {
      Frame(con, now);
      if (con.Stopped()) return;
    }
    now = RealNow();
    // Many calls cost less than the lead: they run on, and one sleep serves several.
    bool ahead = due - now > timing_.lead;
    bool busyTooLong =
        timing_.longestBusy > Clock::duration::zero() && now - lastWait_ >= timing_.longestBusy;
    if (!ahead && !busyTooLong) return;
    if (timing_.presentBeforeWait) {
      PresentFrame(con);
      if (con.Stopped()) return;
    }
    Clock::time_point until = !ahead                      ? now
                              : timing_.presentBeforeWait ? due
                                                          : std::min(due, nextFrame_);
    WaitUntil(con, until);
    lastWait_ = RealNow();
    if (con.Stopped()) return;
  }
}

void LiveBackend::SetPaused(bool on) {
  if (keysOnlyQuit_) {
    replay_.SetPaused(on);
    on = on && !replay_.Jump();
  }
  Hold(on);
}

void LiveBackend::Hold(bool on) {
  if (on == paused_) return;
  paused_ = on;
  if (sink_) sink_->Hold(on);
}

void LiveBackend::ReplayCommand(Console& con, ReplayControl::Command c) {
  replay_.Do(c, PositionOf(con));
  Hold(replay_.Paused() && !replay_.Jump());
  if (c == ReplayControl::Command::kFaster || c == ReplayControl::Command::kSlower)
    pacer_.SetRate(replay_.Speed(), con.Now(), RealNow());
  if (replay_.RestartWanted()) con.Stop(con.ExitStatus());
}

void LiveBackend::ReplayGoToPass(Console& con, std::int64_t pass) {
  replay_.GoToPass(pass, PositionOf(con));
  Hold(replay_.Paused() && !replay_.Jump());
  if (replay_.RestartWanted()) con.Stop(con.ExitStatus());
}

void LiveBackend::StartOver() {
  replay_.Restarted();
  inGame_ = false;
  Hold(replay_.Paused() && !replay_.Jump());
  RestartClock();
}

void LiveBackend::Quit(Console& con, int status) {
  quitAsked_ = true;
  con.Stop(status);
}

void LiveBackend::HoldAtEnd(Console& con, Clock::duration most) {
  Clock::time_point until = RealNow() + most;
  // The verdict is shown at once, however short the hold.
  Frame(con, RealNow());
  while (!quitAsked_ && !replay_.RestartWanted()) {
    Clock::time_point now = RealNow();
    if (!replay_.Paused() && now >= until) break;
    if (now >= nextFrame_) Frame(con, now);
    WaitUntil(con, replay_.Paused() ? nextFrame_ : std::min(nextFrame_, until));
    PumpNow(con);
  }
  Hold(false);
}

void LiveBackend::ShowPause(std::array<std::uint8_t, kPageBytes>& page) {
  constexpr std::uint8_t kPauseAttr = 0x70;  // black on light grey
  const int start = (kCols - static_cast<int>(kPauseNotice.size())) / 2;
  for (int col = 0; col < kCols; ++col) {
    int i = col - start;
    bool inText = i >= 0 && i < static_cast<int>(kPauseNotice.size());
    // Each cell is a character byte and then its attribute: column 3 fills bytes 6 and 7.
    page[col * 2] = static_cast<std::uint8_t>(inText ? kPauseNotice[i] : ' ');
    page[col * 2 + 1] = kPauseAttr;
  }
}

void LiveBackend::HoldWhilePaused(Console& con) {
  while (paused_ && !con.Stopped()) {
    Clock::time_point now = RealNow();
    if (now >= nextFrame_) Frame(con, now);
    if (!paused_ || con.Stopped()) break;
    // Nothing moves while paused: input is looked at once a frame, not at every turn.
    WaitUntil(con, nextFrame_);
    PumpNow(con);
  }
  // Ties the virtual time reached to the present, so the pause does not count as lag.
  pacer_.Anchor(con.Now(), RealNow());
}

void LiveBackend::SetInGame(Console& con, bool inGame) {
  if (inGame == inGame_) return;
  inGame_ = inGame;
  gamePlayed_ = gamePlayed_ || inGame;
  // A key held down when a game ends types nothing until it is pressed again.
  if (!inGame) held_.GameEnded();
  InGameChanged(con, inGame);
}

void LiveBackend::Frame(Console& con, Clock::time_point now) {
  if (keysOnlyQuit_) {
    std::string line = replay_.Line(PositionOf(con));
    if (line != replayLine_) {
      replayLine_ = line;
      ReplayLineChanged(line);
    }
  }
  if (std::optional<Clock::time_point> taken = PresentFrame(con)) {
    nextFrame_ = *taken + timing_.framePeriod - timing_.presentEarly;
  } else {
    while (nextFrame_ <= now) nextFrame_ += timing_.framePeriod;
  }
  // After a long stall the next frame is a period away, not a burst of frames to catch up.
  if (nextFrame_ <= now) nextFrame_ = now + timing_.framePeriod;
}

void LiveBackend::WaitUntil(Console&, Clock::time_point t) { Pacer::SleepUntil(t); }

void LiveBackend::PassStarting(Console& con) {
  SetInGame(con, true);
  if (keysOnlyQuit_) FollowReplay(con, true);
  Follow(con);
  if (con.Stopped()) return;
  if (timing_.pumpEvery > Clock::duration::zero()) PumpNow(con);
  // A tap is held for the pass that acts on it because passes come every few milliseconds; no
  // pass sampled the keys while the game took far longer than that (a lost blaster, the end of
  // a wave), and a key let go then is let go, as on the PC. Only what is held still counts.
  const bool longStep = con.Now() - lastStep_ > kLongStep;
  lastStep_ = con.Now();
  if (keysOnlyQuit_) return;
  if (longStep) held_.ForgetTaps();
  pads_.SetFrontEndPolling(false);
  held_.Sample(con, passReads_ ? passReads_() : PassReads{});
}

void LiveBackend::PollStarting(Console& con) {
  SetInGame(con, false);
  Follow(con);
  lastStep_ = con.Now();
  pads_.SetFrontEndPolling(true);
  held_.ForgetTaps();
}

void LiveBackend::ClockAdvanced(Console& con) { Follow(con); }

void LiveBackend::ToneCalled(Console&, int, double, const Speaker::Result& result) {
  tonesInGame_ = tonesInGame_ || inGame_;
  if (sink_ && !(keysOnlyQuit_ && replay_.Silent())) sink_->Play(result);
}

std::string LiveBackend::TimeOfDay() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // Written out rather than with strftime, which the web build would bring in as a large
  // piece of JavaScript.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

}  // namespace zorb
