// The speaker's tones as samples: a square wave at each tone's frequency, tone after tone, the
// phase running on across changes of frequency so that no click is heard between them.
//
// The console's speaker model has already decided the order and the length of every tone; the
// wave plays them back to back as they arrive, each exactly as many samples long as its ticks
// are (a running remainder keeps the total exact to the sample), and falls silent when it runs
// out. A silencing call empties it at once. Tones arrive from the game's thread and samples are
// taken on the audio thread, so both sides lock; nothing is allocated while playing.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "console/Machine.h"

namespace zorb {

class SquareWave {
 public:
  SquareWave(int sampleRate, std::int16_t amplitude);

  // A tone scheduled by the speaker model, or a silencing call.
  void Play(const Speaker::Result& result);
  // Writes the next count samples.
  void Fill(std::int16_t* out, int count);
  // Tones waiting or sounding.
  int Pending();
  int SampleRate() const { return rate_; }

 private:
  struct Segment {
    int frequency = 0;
    std::int64_t samples = 0;
  };
  static constexpr int kCapacity = Speaker::kQueueCapacity + 1;

  std::mutex mutex_;
  int rate_;
  std::int16_t amplitude_;
  std::array<Segment, kCapacity> queue_{};
  int head_ = 0;
  int count_ = 0;
  double samplesCarry_ = 0;  // the fraction of a sample left over by the tones so far
  double phase_ = 0;         // 0 to 1 through one period
};

}  // namespace zorb
