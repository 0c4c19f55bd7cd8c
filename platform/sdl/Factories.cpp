/*
 * Makes the live window with its sound, or the sound alone, and ties the shutdown of SDL to the
 * lifetime of the object returned. The window must open before its sound is started; a sound
 * failure is passed back as text and the window is still returned.
 */
#include <SDL2/SDL.h>

#include <optional>

#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SoundFactory.h"
#include "platform/sdl/Window.h"
#include "platform/sdl/WindowFactory.h"

namespace zorb {

namespace {

// The first base of what the factories make: destroyed last, it ends SDL once the window and
// the sound are gone.
struct EndsSdl {
  EndsSdl() = default;
  EndsSdl(const EndsSdl&) = delete;
  EndsSdl& operator=(const EndsSdl&) = delete;
  ~EndsSdl() { SDL_Quit(); }
};

class WindowWithSound final : private EndsSdl, public WindowBackend {
 public:
  // The sink is detached before the device closes, so the window base, which is destroyed after
  // audio_, is not left pointing at a dead object.
  ~WindowWithSound() override {
    SetSink(nullptr);
    if (audio_) audio_->Close();
  }
  void StartSound(std::string& problem) {
    audio_.emplace();
    problem = audio_->Problem();
    // audio_ lives inside this object, so the address given to the sink holds until the destructor
    // withdraws it.
    if (audio_->Open()) SetSink(&*audio_);
  }

 private:
  std::optional<SdlAudio> audio_;
};

class SdlSound final : private EndsSdl, public Sound {
 public:
  void Play(const Speaker::Result& result) override { audio_.Play(result); }
  void Hold(bool on) override { audio_.Hold(on); }
  bool Open() const override { return audio_.Open(); }
  const std::string& Problem() const override { return audio_.Problem(); }
  void Close() override { audio_.Close(); }

 private:
  SdlAudio audio_;
};

}  // namespace

std::unique_ptr<LiveWindow> OpenWindow(const WindowOptions& options, std::string& why,
                                       std::string& soundProblem) {
  SDL_SetHint(SDL_HINT_APP_NAME, "ZORBLING");
  auto window = std::make_unique<WindowWithSound>();
  // On failure the unique_ptr destroys the half-made window, which also ends SDL through EndsSdl.
  if (!window->Open(options, why)) return nullptr;
  window->StartSound(soundProblem);
  return window;
}

std::unique_ptr<Sound> OpenSound() { return std::make_unique<SdlSound>(); }

}  // namespace zorb
