/*
 * Keeps the machine's state moving in virtual time: keys wait in a ring buffer, tone end times in
 * another, and printing goes into the page's bytes. Polls, passes, pauses and tone waits add their
 * cost to one clock, and the backend is then called so that it can show the page, supply keys or
 * let real time catch up. Once the run is stopped, at most one more poll or pass is made, and the
 * later ones return at once.
 */
#include "console/Console.h"

#include <algorithm>

namespace zorb {

// --- Machine pieces ---

void TextScreen::Fill(std::uint8_t code, std::uint8_t attr) {
  for (int i = 0; i < kPageBytes; i += 2) {
    bytes_[i] = code;
    bytes_[i + 1] = attr;
  }
}

bool KeyQueue::Push(Key key) {
  if (count_ == kCapacity) return false;
  // The ring wraps: with the head at 14 and 3 keys waiting, the new key goes to slot 17 % 15 = 2.
  keys_[(head_ + count_) % kCapacity] = key;
  ++count_;
  return true;
}

Key KeyQueue::Pop() {
  if (count_ == 0) return {};
  Key k = keys_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return k;
}

void Speaker::Forget(VirtualNs now) {
  while (count_ > 0 && ends_[head_] <= now) {
    head_ = (head_ + 1) % kQueueCapacity;
    --count_;
  }
}

int Speaker::Pending(VirtualNs now) const {
  int n = 0;
  for (int i = 0; i < count_; ++i)
    if (ends_[(head_ + i) % kQueueCapacity] > now) ++n;
  return n;
}

Speaker::Result Speaker::Tone(int frequency, double durationTicks, VirtualNs now) {
  Result r;
  r.waitUntil = now;
  if (durationTicks <= 0) {
    // Dropping the count is enough to empty the ring, since slots are always reckoned from the
    // head.
    count_ = 0;
    busyUntil_ = now;
    r.silenced = true;
    return r;
  }
  Forget(now);
  VirtualNs start = now;
  if (mode_ == Mode::Foreground) {
    start = std::max(now, busyUntil_);
    r.waitUntil = start;
    Forget(start);
  } else {
    // Finished tones are already forgotten, so the oldest end still lies ahead of now, and waiting
    // for it frees at least one slot.
    if (count_ == kQueueCapacity) {
      r.waitUntil = ends_[head_];  // the oldest tone has to finish to make room
      Forget(r.waitUntil);
    }
    start = std::max(r.waitUntil, busyUntil_);
  }
  VirtualNs end = start + TicksToNs(durationTicks);
  ends_[(head_ + count_) % kQueueCapacity] = end;
  ++count_;
  busyUntil_ = end;
  r.tone = ScheduledTone{frequency, start, end};
  return r;
}

// --- Console ---

Pacing Pacing::Scaled(int speedPercent) const {
  if (speedPercent <= 0) speedPercent = 100;
  // A higher speed makes each cost smaller: at 200 percent a pass of 8,333,333 ns costs 4,166,666.
  auto scale = [speedPercent](VirtualNs v) { return v * 100 / speedPercent; };
  return Pacing{scale(perCount), scale(perPoll), scale(perPass), scale(minShownPoll)};
}

void Console::Locate(int row, int col, bool cursorShown) {
  row_ = row;
  col_ = col;
  cursorShown_ = cursorShown;
}

void Console::SetColour(int foreground, int background) {
  // Foregrounds 16 to 31 set the top bit: foreground 20 on background 1 gives 4 + 16 + 128 = 0x94.
  colour_ = static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) |
                                      ((foreground & 0x10) ? 0x80 : 0));
}

void Console::PrintText(std::string_view text, bool lineEnd) {
  for (char ch : text) {
    // Wrapping waits for the next character, so a text that ends exactly at column 40 with a line
    // end moves down one row, not two.
    if (col_ > kCols) {
      col_ = 1;
      ++row_;
    }
    if (row_ >= 1 && row_ <= kRows && col_ >= 1) {
      int off = CellOffset(row_, col_);
      screen_.PutCell(off, static_cast<std::uint8_t>(ch));
      screen_.PutAttr(off, colour_);
    }
    ++col_;
  }
  if (lineEnd) {
    col_ = 1;
    ++row_;
  }
}

void Console::ClearScreen() {
  screen_.Fill(32, colour_);
  row_ = 1;
  col_ = 1;
}

// The first poll or pass after a stop that came from outside a step (a window closed during a
// pause) is still made, so that every run ends at a step its backend sees; the program then
// unwinds from there.
bool Console::StepAllowed() {
  if (!stopped_) return true;
  if (endingStepMade_) return false;
  endingStepMade_ = true;
  return true;
}

Key Console::PollKey() {
  if (!StepAllowed()) return {};
  ++polls_;
  now_ += pacing_.perPoll;
  if (screen_.Bytes() != pageAtPoll_) {
    pageAtPoll_ = screen_.Bytes();
    // If the last changed page was seen at 0 and this poll comes to 586,000, the clock is raised
    // to 33,333,333.
    now_ = std::max(now_, lastShownPoll_ + pacing_.minShownPoll);
    lastShownPoll_ = now_;
  }
  inStep_ = true;
  backend_->PollStarting(*this);
  inStep_ = false;
  if (stopped_) return {};
  return keys_.Pop();
}

void Console::Tone(int frequency, double durationTicks) {
  Speaker::Result r = speaker_.Tone(frequency, durationTicks, now_);
  // The backend hears of the tone before the wait is charged, so its clock still reads the moment
  // of the call.
  backend_->ToneCalled(*this, frequency, durationTicks, r);
  if (r.waitUntil > now_) {
    now_ = r.waitUntil;
    backend_->ClockAdvanced(*this);
  }
}

void Console::PlayTune(std::string_view text) {
  // The game only switches the tone mode with it: "MB" background, "MF" foreground.
  if (text == "MB") speaker_.SetMode(Speaker::Mode::Background);
  if (text == "MF") speaker_.SetMode(Speaker::Mode::Foreground);
  backend_->TuneCalled(*this, text);
}

bool Console::RandomizeForGame(int seconds) {
  if (!chosenSeed_) {
    random_.Randomize(seconds);
    return false;
  }
  random_.SetState(*chosenSeed_);
  // The seed serves one game; the next start goes back to the seconds.
  chosenSeed_.reset();
  return true;
}

void Console::Pause(int n) {
  if (n <= 0) return;
  pausedCounts_ += n;
  now_ += pacing_.perCount * n;
  backend_->ClockAdvanced(*this);
}

void Console::BeginPass() {
  if (!StepAllowed()) return;
  ++passes_;
  now_ += pacing_.perPass;
  inStep_ = true;
  backend_->PassStarting(*this);
  inStep_ = false;
}

void Console::Stop(int exitStatus) {
  if (!stopped_) exitStatus_ = exitStatus;
  stopped_ = true;
  // A stop from inside a poll or pass hook makes that step the last; one from elsewhere leaves a
  // step to come. The first stop's exit status is kept.
  endingStepMade_ = endingStepMade_ || inStep_;
}

}  // namespace zorb
