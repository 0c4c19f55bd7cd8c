#include "console/sdl/Window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/sdl/Picture.h"
#include "console/sdl/Png.h"
#include "console/sdl/QuietStderr.h"
#include "console/sdl/SdlKeys.h"

namespace zorb {

WindowBackend::~WindowBackend() {
  if (sharp_) SDL_DestroyTexture(sharp_);
  if (page_) SDL_DestroyTexture(page_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowBackend::Open(const WindowOptions& options, std::string& why) {
  int failed = 0;
  {
    QuietStderr quiet;
    failed = SDL_InitSubSystem(SDL_INIT_VIDEO);
  }
  if (failed != 0) {
    why = SDL_GetError();
    return false;
  }
  videoStarted_ = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  bool asked = std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (!asked && driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))) {
    why = std::string("SDL found only its ") + driver + " video driver";
    return false;
  }

  int scale = options.scale < 1 ? 1 : options.scale;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("ZORBLING", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kShotWidth * scale, kShotHeight * scale, flags);
  if (!window_) {
    why = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kShotWidth / 2, kShotHeight / 2);

  // Vsync where the driver gives it; some (SDL's dummy driver) refuse: go on without.
  if (options.vsync) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    why = SDL_GetError();
    return false;
  }
  SDL_RenderSetVSync(renderer_, options.vsync ? 1 : 0);
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;

  page_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                            kPictureWidth, kPictureHeight);
  if (!page_) {
    why = SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(page_, SDL_ScaleModeNearest);

  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
    period_ = std::chrono::nanoseconds(1'000'000'000LL / mode.refresh_rate);
  SDL_StartTextInput();
  pacer_ = Pacer();
  nextFrame_ = Clock::now();
  return true;
}

// --- Time ---

void WindowBackend::Follow(Console& con) {
  Clock::time_point due = pacer_.Due(con.Now());
  for (;;) {
    Clock::time_point now = Clock::now();
    if (now - lastPump_ >= kPumpEvery) PumpEvents(con);
    if (con.Stopped()) return;
    if (now >= nextFrame_) Frame(con, now);
    now = Clock::now();
    if (due - now <= Pacer::kLead) return;
    Pacer::SleepUntil(std::min(due, nextFrame_));
  }
}

void WindowBackend::Frame(const Console& con, Clock::time_point now) {
  bool presented = Present(con, false);
  if (presented) {
    // With vsync the present returned as the display took the frame: the next one is due a
    // period later, handed over a little early.
    nextFrame_ =
        lastPresent_ + period_ - (vsync_ ? Clock::duration(kPresentEarly) : Clock::duration(0));
  } else {
    while (nextFrame_ <= now) nextFrame_ += period_;
  }
  if (nextFrame_ <= now) nextFrame_ = now + period_;
}

bool WindowBackend::BlinkShown(Clock::time_point now) const {
  return ((now - origin_) / kBlinkHalf) % 2 == 0;
}

void WindowBackend::PassStarting(Console& con) {
  Follow(con);
  if (con.Stopped()) return;
  PumpEvents(con);  // the freshest keys for the sample
  if (!keysOnlyQuit_) held_.Sample(con);
}

void WindowBackend::PollStarting(Console& con) { Follow(con); }

void WindowBackend::ClockAdvanced(Console& con) { Follow(con); }

void WindowBackend::ToneCalled(Console&, int, double, const Speaker::Result& result) {
  if (sink_) sink_->Play(result);
}

std::string WindowBackend::TimeOfDay() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// --- Keys and window events ---

void WindowBackend::PumpEvents(Console& con) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(con, e);
  lastPump_ = Clock::now();
}

void WindowBackend::HandleEvent(Console& con, const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      con.Stop(0);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          held_.ReleaseAll();
          break;
        case SDL_WINDOWEVENT_CLOSE:
          con.Stop(0);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          force_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      force_ = true;
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = e.key.keysym;
      if (k.sym == SDLK_c && (k.mod & KMOD_CTRL)) {
        con.Stop(0);
        break;
      }
      if (k.scancode == SDL_SCANCODE_F11) {
        if (!e.key.repeat) ToggleFullscreen();
        break;
      }
      if (k.scancode == SDL_SCANCODE_F12) {
        if (!e.key.repeat) SaveScreenshot(con);
        break;
      }
      if (keysOnlyQuit_) break;
      if (auto held = HeldKeyOf(k.scancode)) held_.Press(*held, e.key.repeat != 0);
      if (auto named = NamedKeyOf(k.scancode)) con.Keys().Push(KeyFor(*named));
      break;
    }
    case SDL_KEYUP:
      if (auto held = HeldKeyOf(e.key.keysym.scancode)) held_.Release(*held);
      break;
    case SDL_TEXTINPUT:
      if (!keysOnlyQuit_) TypeText(con, e.text.text);
      break;
    default:
      break;
  }
}

void WindowBackend::ToggleFullscreen() {
  bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  force_ = true;
}

void WindowBackend::SaveScreenshot(const Console& con) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char name[64];
  std::strftime(name, sizeof name, "zorbling-%Y%m%d-%H%M%S.png", &tm);
  std::string path = shotFolder_.empty() ? std::string(name) : shotFolder_ + "/" + name;
  std::string why;
  if (WritePng(path, Screenshot(con.Screen().Bytes()), why)) {
    lastShot_ = path;
    std::fprintf(stderr, "zorbling: saved %s\n", path.c_str());
  } else {
    std::fprintf(stderr, "zorbling: cannot save %s: %s\n", path.c_str(), why.c_str());
  }
}

// --- Picture ---

bool WindowBackend::Present(const Console& con, bool force) {
  if (!renderer_) return false;
  const auto& bytes = con.Screen().Bytes();
  Clock::time_point now = Clock::now();
  bool blink = BlinkShown(now);
  bool pageChanged = bytes != uploaded_;
  bool blinkChanged = blink != uploadedBlink_ && PageBlinks(bytes);
  if (!force && !force_ && !pageChanged && !blinkChanged) return false;
  if (pageChanged || blinkChanged || uploads_ == 0) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(page_, nullptr, &pixels, &pitch) == 0) {
      if (pitch == kPictureWidth * 4) {
        RenderPage(bytes, blink, static_cast<std::uint32_t*>(pixels));
      } else {
        Image img = RenderPage(bytes, blink);
        for (int y = 0; y < kPictureHeight; ++y)
          std::memcpy(static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch,
                      img.pixels.data() + static_cast<std::size_t>(y) * kPictureWidth,
                      kPictureWidth * 4);
      }
      SDL_UnlockTexture(page_);
      uploaded_ = bytes;
      uploadedBlink_ = blink;
      ++uploads_;
    }
  }
  Draw();
  force_ = false;
  lastPresent_ = Clock::now();
  ++presents_;
  return true;
}

void WindowBackend::Draw() {
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  Rect r = FourByThreeIn(ow, oh);
  SDL_Rect dst{r.x, r.y, r.w, r.h};
  SDL_Texture* shown = page_;
  if (SDL_RenderTargetSupported(renderer_) && r.w > 0 && r.h > 0) {
    int n = SharpFactor(kPictureWidth, kPictureHeight, r.w, r.h);
    if (n > 8) n = 8;
    if (n != sharpFactor_ || !sharp_) {
      if (sharp_) SDL_DestroyTexture(sharp_);
      sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 kPictureWidth * n, kPictureHeight * n);
      if (sharp_) SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
      sharpFactor_ = n;
    }
    if (sharp_ && SDL_SetRenderTarget(renderer_, sharp_) == 0) {
      SDL_RenderCopy(renderer_, page_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      shown = sharp_;
    }
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, shown, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

}  // namespace zorb
