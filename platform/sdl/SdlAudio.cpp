/*
 * Opens the default device and lets SDL's audio thread pull samples from the square wave, into
 * which Play puts the tones. A failure at either step of opening leaves device_ at 0, which turns
 * Play, Hold and Close into no-ops.
 */
#include "platform/sdl/SdlAudio.h"

#include <SDL2/SDL.h>

#include "platform/sdl/QuietStderr.h"

namespace zorb {

SdlAudio::SdlAudio() {
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    problem_ = SDL_GetError();
    return;
  }
  subsystemStarted_ = true;
  SDL_AudioSpec want{};
  want.freq = kWantedRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // Only the rate may differ from the request, so the callback can rely on mono 16-bit samples;
  // the wave is built with the rate obtained.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    problem_ = SDL_GetError();
    if (problem_.empty()) problem_ = "no audio device";
    return;
  }
  // The wave must exist before the device is unpaused, because the callback uses it unchecked.
  wave_ = std::make_unique<SquareWave>(have.freq, kAmplitude);
  SDL_PauseAudioDevice(device_, 0);
}

SdlAudio::~SdlAudio() {
  Close();
  if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::Close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SdlAudio::Play(const Speaker::Result& result) {
  if (device_ != 0) wave_->Play(result);
}

void SdlAudio::Callback(void* self, Uint8* stream, int len) {
  auto* audio = static_cast<SdlAudio*>(self);
  // len counts bytes, and a sample takes two: 1024 bytes are 512 samples.
  audio->wave_->Fill(reinterpret_cast<std::int16_t*>(stream), len / 2);
}

void SdlAudio::Hold(bool on) {
  if (device_) SDL_PauseAudioDevice(device_, on ? 1 : 0);
}

}  // namespace zorb
