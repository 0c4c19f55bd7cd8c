// The speaker made audible through an SDL audio device: mono 16-bit samples from a square
// wave, with a small buffer so that a tone starts within a few milliseconds of its call.
//
// Without an audio device (none present, a sound server that cannot be reached) it says so
// once on standard error and stays silent; the game's timing never depends on it, as the
// console's clock already paces every tone.
#pragma once

#include <SDL2/SDL_audio.h>

#include <memory>
#include <string>

#include "platform/live/ToneSink.h"
#include "platform/media/SquareWave.h"

namespace zorb {

class SdlAudio : public ToneSink {
 public:
  static constexpr int kWantedRate = 44100;
  static constexpr int kBufferSamples = 512;        // about 12 ms
  static constexpr std::int16_t kAmplitude = 4000;  // about -18 dB: a moderate volume

  // Opens the default audio device. Check Open() for whether sound is heard.
  SdlAudio();
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  void Play(const Speaker::Result& result) override;
  void Hold(bool on) override;

  bool Open() const { return device_ != 0; }
  // Why the device could not be opened (empty when it is open).
  const std::string& Problem() const { return problem_; }
  // Closes the device; later tones are dropped.
  void Close();
  // Tones not yet played (0 when silent).
  int Pending() { return wave_ ? wave_->Pending() : 0; }

 private:
  static void Callback(void* self, Uint8* stream, int len);

  SDL_AudioDeviceID device_ = 0;
  bool subsystemStarted_ = false;
  std::unique_ptr<SquareWave> wave_;
  std::string problem_;
};

}  // namespace zorb
