/*
 * Queues tones as segments of a frequency and a sample count, and turns them into samples on
 * demand. Play adds at the tail of a ring buffer, Fill consumes from its head, and one mutex
 * guards the queue they share.
 */
#include "platform/media/SquareWave.h"

#include <cmath>

namespace zorb {

SquareWave::SquareWave(int sampleRate, std::int16_t amplitude)
    : rate_(sampleRate), amplitude_(amplitude) {}

void SquareWave::Play(const Speaker::Result& result) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (result.silenced) {
    count_ = 0;
    samplesCarry_ = 0;
  }
  const ScheduledTone& t = result.tone;
  if (t.frequency <= 0 || t.end <= t.start) return;
  // At 44100 samples a second a tone of 2.5 ms is 110.25 samples: 110 are queued and 0.25 is
  // carried, so the fourth such tone gets 111. The 1e-9 keeps a sum that rounding left just below
  // a whole number from losing a sample.
  double exact = static_cast<double>(t.end - t.start) * rate_ / 1e9 + samplesCarry_;
  auto samples = static_cast<std::int64_t>(std::floor(exact + 1e-9));
  samplesCarry_ = exact - static_cast<double>(samples);
  if (count_ == kCapacity) return;  // cannot happen: the model holds at most 256 tones
  queue_[(head_ + count_) % kCapacity] = Segment{t.frequency, samples};
  ++count_;
}

void SquareWave::Fill(std::int16_t* out, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  int i = 0;
  while (i < count) {
    if (count_ == 0) {
      for (; i < count; ++i) out[i] = 0;
      samplesCarry_ = 0;
      return;
    }
    Segment& s = queue_[head_];
    // Tones above half the sample rate cannot be made; they sound as silence for their length.
    double step = 2.0 * s.frequency < rate_ ? static_cast<double>(s.frequency) / rate_ : 0.0;
    // A tone longer than the buffer stays at the head with its remaining samples for the next
    // call.
    auto n = static_cast<int>(std::min<std::int64_t>(s.samples, count - i));
    for (int k = 0; k < n; ++k, ++i) {
      out[i] =
          step == 0.0 ? 0 : (phase_ < 0.5 ? amplitude_ : static_cast<std::int16_t>(-amplitude_));
      phase_ += step;
      if (phase_ >= 1.0) phase_ -= 1.0;
    }
    s.samples -= n;
    if (s.samples == 0) {
      head_ = (head_ + 1) % kCapacity;
      --count_;
    }
  }
}

int SquareWave::Pending() {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

}  // namespace zorb
