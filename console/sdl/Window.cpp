/*
 * Shows the text page in an SDL window and turns SDL events into console keys. Open sets up video,
 * window, renderer and a first full texture before it sets the timing. Present compares the page
 * with the copy last uploaded; Upload renders the changed rows into picture_, enlarges them
 * through scratch_ and sends them to the texture sharp_; Draw scales that texture into a 4:3 area.
 * force_ carries a redraw request from an event to the next Present.
 */
#include "console/sdl/Window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/ExitStatus.h"
#include "console/media/Picture.h"
#include "console/media/Png.h"
#include "console/sdl/QuietStderr.h"
#include "console/sdl/SdlKeys.h"

namespace zorb {

// The order matters: destroying a renderer also frees its textures, so the texture goes first, and
// the window outlives its renderer. The checks skip whatever Open did not get to create.
WindowBackend::~WindowBackend() {
  if (sharp_) SDL_DestroyTexture(sharp_);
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
  // Set as soon as video is up, so that the destructor shuts it down even when a later step of
  // Open fails.
  videoStarted_ = true;
  pads_.Start();
  const char* driver = SDL_GetCurrentVideoDriver();
  bool asked = std::getenv("SDL_VIDEODRIVER") != nullptr;
  // These drivers show nothing on a display. They are accepted only when SDL_VIDEODRIVER is set in
  // the environment; otherwise Open fails with a reason.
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
  // Zeroed first, so that if the query fails, vsync counts as off and the texture size as
  // unlimited.
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  // Vsync is taken from what the renderer reports, not from what was asked for.
  vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;

  // Lowers maxFactor_ until the enlarged picture fits the largest texture; a limit of 0 means none
  // is reported. Starting at 4 when only 2 fits, the passes set 3, then 2, and the third stops.
  // Factor 1 is not tested.
  for (int n = maxFactor_; n > 1; --n) {
    bool fits = (info.max_texture_width == 0 || kPictureWidth * n <= info.max_texture_width) &&
                (info.max_texture_height == 0 || kPictureHeight * n <= info.max_texture_height);
    if (fits) break;
    maxFactor_ = n - 1;
  }
  // Upload renders into this buffer and copies from it, so it needs its full size beforehand.
  picture_.assign(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, 0);
  if (!Upload(uploaded_, true, true)) {
    why = SDL_GetError();
    return false;
  }

  Timing timing;
  SDL_DisplayMode mode{};
  // A refresh rate of 0 means unknown and keeps the default period. At 60 Hz the period is
  // 16666666 ns.
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
    timing.framePeriod = std::chrono::nanoseconds(1'000'000'000LL / mode.refresh_rate);
  if (vsync_) timing.presentEarly = kPresentEarly;
  timing.pumpEvery = kPumpEvery;
  SetTiming(timing);
  SDL_StartTextInput();
  RestartClock();
  return true;
}

// --- Frames ---

std::optional<LiveBackend::Clock::time_point> WindowBackend::PresentFrame(Console& con) {
  // The present returned as the display took the frame (with vsync): the next one is timed
  // from that moment, handed over a little early.
  if (Present(con, false)) return lastPresent_;
  return std::nullopt;
}

bool WindowBackend::BlinkShown(Clock::time_point now) const {
  // The division drops the fraction: 2.5 half-periods after origin_ gives 2, shown, and 3.5 gives
  // 3, hidden.
  return ((now - origin_) / kBlinkHalf) % 2 == 0;
}

// --- Keys and window events ---

void WindowBackend::PumpEvents(Console& con) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(con, e);
}

void WindowBackend::HandleEvent(Console& con, const SDL_Event& e) {
  pads_.HandleEvent(con, e, held_, KeysOnlyQuit());
  switch (e.type) {
    case SDL_QUIT:
      con.Stop(kExitOk);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Key-up events go elsewhere once the focus is lost, so keys still down would otherwise
          // stay held.
          held_.ReleaseAll();
          break;
        case SDL_WINDOWEVENT_CLOSE:
          con.Stop(kExitOk);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          // The window may need repainting although the page is unchanged, which Present would
          // otherwise skip.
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
      // Tested before KeysOnlyQuit and the key tables, so Ctrl+C ends the run in either state and
      // types nothing.
      if (k.sym == SDLK_c && (k.mod & KMOD_CTRL)) {
        con.Stop(kExitOk);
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
      if (KeysOnlyQuit()) break;
      // One physical key can do both: an arrow is held for steering and also puts a key in the
      // queue.
      if (auto held = HeldKeyOf(k.scancode)) held_.Press(*held, e.key.repeat != 0);
      if (auto named = NamedKeyOf(k.scancode)) con.Keys().Push(KeyFor(*named));
      break;
    }
    case SDL_KEYUP:
      // Releases are taken even while KeysOnlyQuit holds, so a key pressed earlier does not stay
      // down.
      if (auto held = HeldKeyOf(e.key.keysym.scancode)) held_.Release(*held);
      break;
    case SDL_TEXTINPUT:
      if (!KeysOnlyQuit()) TypeText(con, e.text.text);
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
  // The picture is made from the page bytes, so the window's size and scaling do not affect it.
  if (WritePng(path, Screenshot(con.Screen().Bytes()), why)) {
    lastShot_ = path;
    std::fprintf(stderr, "zorbling: saved %s\n", path.c_str());
  } else {
    std::fprintf(stderr, "zorbling: cannot save %s: %s\n", path.c_str(), why.c_str());
  }
}

// --- Picture ---

bool WindowBackend::Present(const Console& con, bool force, Clock::time_point at) {
  if (!renderer_) return false;
  const PageBytes& bytes = con.Screen().Bytes();
  bool blink = BlinkShown(at);
  bool pageChanged = bytes != uploaded_;
  // A change of blink phase matters only when some cell on the page blinks.
  bool blinkChanged = blink != uploadedBlink_ && PageBlinks(bytes);
  if (!force && !force_ && !pageChanged && !blinkChanged) return false;
  // A forced present of an unchanged page skips this and draws the existing texture again.
  if (pageChanged || blinkChanged) Upload(bytes, blink, false);
  Draw();
  force_ = false;
  lastPresent_ = Clock::now();
  ++presents_;
  return true;
}

bool WindowBackend::Upload(const PageBytes& page, bool blink, bool all) {
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  Rect r = FourByThreeIn(ow, oh);
  // An empty output area has no useful factor, so 1 is used.
  int n = r.w > 0 && r.h > 0 ? SharpFactor(kPictureWidth, kPictureHeight, r.w, r.h) : 1;
  n = std::min(n, maxFactor_);
  if (n != sharpFactor_ || !sharp_) {
    if (sharp_) SDL_DestroyTexture(sharp_);
    sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               kPictureWidth * n, kPictureHeight * n);
    if (!sharp_) return false;
    SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
    sharpFactor_ = n;
    // A new texture holds none of the old rows, so every row must be sent.
    all = true;
  }

  // The rows of cells that changed (a blinking cell changes with the blink phase).
  std::array<bool, kRows> changed{};
  // A row is 80 bytes, so row 2 covers bytes 160 to 239. The scan of a row ends at its first
  // difference; bit 0x80 of the attribute marks a blinking cell.
  for (int row = 0; row < kRows; ++row) {
    changed[row] = all;
    for (int i = row * 80; i < row * 80 + 80 && !changed[row]; i += 2)
      changed[row] = page[i] != uploaded_[i] || page[i + 1] != uploaded_[i + 1] ||
                     (blink != uploadedBlink_ && (page[i + 1] & 0x80));
  }
  // Stored only after the comparison above, which needs the previous page and phase.
  uploaded_ = page;
  uploadedBlink_ = blink;

  // Each run of changed rows is drawn, enlarged by n with sharp pixels and sent up.
  bool ok = true;
  for (int first = 0; first < kRows; ++first) {
    if (!changed[first]) continue;
    int last = first;
    while (last + 1 < kRows && changed[last + 1]) ++last;
    RenderRows(page, blink, picture_.data(), first, last);
    int y0 = first * 16, rows = (last - first + 1) * 16;
    int width = kPictureWidth * n;
    scratch_.resize(static_cast<std::size_t>(width) * rows * n);
    for (int y = 0; y < rows; ++y) {
      const std::uint32_t* src = picture_.data() + static_cast<std::size_t>(y0 + y) * kPictureWidth;
      // Each source line owns n lines of scratch_. The first is filled by repeating pixels, so
      // with n = 3 pixel 5 lands at 15, 16 and 17, and is then copied to the others.
      std::uint32_t* dst = scratch_.data() + static_cast<std::size_t>(y) * n * width;
      for (int x = 0; x < kPictureWidth; ++x)
        for (int k = 0; k < n; ++k) dst[x * n + k] = src[x];
      for (int k = 1; k < n; ++k) std::copy(dst, dst + width, dst + k * width);
    }
    SDL_Rect area{0, y0 * n, width, rows * n};
    // The pitch is in bytes, 4 per pixel. The call stands before ok, so later runs are still sent
    // after one fails.
    ok = SDL_UpdateTexture(sharp_, &area, scratch_.data(), width * 4) == 0 && ok;
    first = last;
  }
  ++uploads_;
  return ok;
}

void WindowBackend::Draw() {
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  int n = SharpFactor(kPictureWidth, kPictureHeight, std::max(1, FourByThreeIn(ow, oh).w),
                      std::max(1, FourByThreeIn(ow, oh).h));
  // The output size may have changed since the last upload. The stored page is rendered again at
  // the new factor, with all set because comparing it with itself would find no changed rows.
  if (std::min(n, maxFactor_) != sharpFactor_) Upload(uploaded_, uploadedBlink_, true);
  Rect r = FourByThreeIn(ow, oh);
  SDL_Rect dst{r.x, r.y, r.w, r.h};
  // Black fills the bars that the 4:3 area leaves uncovered.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (sharp_) SDL_RenderCopy(renderer_, sharp_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

}  // namespace zorb
