#include "platform/sdl/Window.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "console/ExitStatus.h"
#include "platform/live/ProcessSignals.h"
#include "platform/media/Icon.h"
#include "platform/media/Picture.h"
#include "platform/media/Png.h"
#include "platform/media/Sizing.h"
#include "platform/sdl/DisplayProblem.h"
#include "platform/sdl/GlProbe.h"
#include "platform/sdl/LockState.h"
#include "platform/sdl/QuietStderr.h"
#include "platform/sdl/SdlKeys.h"
#include "platform/sdl/XMap.h"

namespace zorb {

namespace {

constexpr const char* kTitle = "ZORBLING";
constexpr int kIconSize = 64;

// The quitting signals are the process's signal owner's: while the window is open it turns them
// into a flag, which ends the run cleanly, so that a recording is put in place. SIGINT, SIGTERM
// and SIGQUIT quit as closing the window does; a hang-up (the terminal the window was started
// from has gone) ends the run with the status of a quitting signal, 128 + SIGHUP. SDL is told to
// install no handlers of its own.
void FlagQuitSignals(bool on) {
  ProcessSignals* signals = ProcessSignals::Owner();
  if (!signals) return;
  if (on)
    signals->FlagSignals(false);
  else
    signals->UnflagSignals();
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// GL's renderer string for the current context, empty when there is none.
std::string GlRendererString() {
  if (!SDL_GL_GetCurrentContext()) return {};
  using GetString = const unsigned char* (*)(unsigned);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get) return {};
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* s = get(kGlRenderer);
  return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

constexpr std::array<bool, kRows> EveryRow() {
  std::array<bool, kRows> rows{};
  for (bool& r : rows) r = true;
  return rows;
}
constexpr std::array<bool, kRows> kEveryRow = EveryRow();

// Calls f(first, last) for each run of consecutive rows that are set, top first.
template <typename F>
void ForEachRun(const std::array<bool, kRows>& rows, F&& f) {
  for (int first = 0; first < kRows; ++first) {
    if (!rows[first]) continue;
    int last = first;
    while (last + 1 < kRows && rows[last + 1]) ++last;
    f(first, last);
    first = last;
  }
}

// What the window says when it opens fullscreen on a screen too small for it.
std::string TooSmallNote(const SDL_Rect& usable, const std::string& what) {
  return "the screen's usable area of " + std::to_string(usable.w) + " x " +
         std::to_string(usable.h) + " " + what + ", so it opens fullscreen";
}

}  // namespace

bool IsSoftwareRenderer(std::string_view rendererName, std::string_view glRenderer) {
  if (Lower(rendererName) == "software") return true;
  std::string gl = Lower(glRenderer);
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (gl.find(soft) != std::string::npos) return true;
  return false;
}

std::string ScreenshotName(std::string_view stamp, int n) {
  std::string name = "zorbling-" + std::string(stamp);
  if (n > 1) name += "-" + std::to_string(n);
  return name + ".png";
}

WindowBackend::~WindowBackend() {
  if (window_ && keyboardTaken_) SDL_SetWindowKeyboardGrab(window_, SDL_FALSE);
  if (pointerHidden_) SDL_ShowCursor(SDL_ENABLE);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (videoStarted_) FlagQuitSignals(false);
}

bool WindowBackend::Open(const WindowOptions& options, std::string& why) {
  // Asked before this process starts SDL's video, so that it never loads OpenGL to find out.
  if (options.path == PicturePath::Auto) glRenderer_ = ProbeGlRenderer(probeLimit_);
  if (!StartVideo(options, why)) return false;
  if (!CreateWindow(options, why) || !ChoosePath(options, why)) {
    why = "cannot open a window (SDL: " + why + ")";
    return false;
  }
  // Shown once the path is chosen (an OpenGL renderer makes SDL create the window again), and
  // placed once shown: the window manager frames it then.
  Show();
  PlaceInTheFrame();
  if (!openingNote_.empty()) std::fprintf(stderr, "zorbling: %s\n", openingNote_.c_str());
  // Set last: creating an OpenGL renderer makes SDL create the window again, and the window
  // system is then told no smallest size.
  SDL_SetWindowMinimumSize(window_, kMinWidth, kMinHeight);
  StartPicture();
  if (std::optional<LockStates> x = XLockStates(window_)) {
    xLocks_ = true;
    lockStart_ = *x;
  }
  return true;
}

bool WindowBackend::StartVideo(const WindowOptions& options, std::string& why) {
  int failed = 0;
  {
    QuietStderr quiet;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    failed = SDL_InitSubSystem(SDL_INIT_VIDEO);
  }
  if (failed != 0) {
    why = DisplayProblem(SDL_GetError());
    return false;
  }
  videoStarted_ = true;
  FlagQuitSignals(true);
  gamepads_.Start();
  const char* driver = SDL_GetCurrentVideoDriver();
  // An empty SDL_VIDEODRIVER asks for nothing: SDL then tries every driver, down to offscreen.
  const char* askedFor = std::getenv("SDL_VIDEODRIVER");
  bool asked = askedFor && *askedFor;
  const bool unseen =
      driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"));
  if (unseen && !asked) {
    why = DisplayProblem(std::string("only its ") + driver + " video driver works");
    return false;
  }
  if (unseen) {
    const std::string says = std::string("SDL_VIDEODRIVER asks for SDL's ") + driver +
                             " video driver, which shows no window";
    if (!options.unseenAllowed) {
      why = says;
      return false;
    }
    unseenNote_ = says + ": the game runs unseen";
  }
  return true;
}

bool WindowBackend::CreateWindow(const WindowOptions& options, std::string& why) {
  SDL_Rect usable{0, 0, kShotWidth, kShotHeight};
  bool knowUsable = SDL_GetDisplayUsableBounds(0, &usable) == 0;
  opening_ = ChoosePlace(options, usable, knowUsable);
  // Made hidden and shown by Show: SDL would wait without end for the window manager to map it.
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (opening_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Alt+Tab goes to the game too while it holds the keyboard.
  SDL_SetHint(SDL_HINT_ALLOW_ALT_TAB_WHILE_GRABBED, "0");
  window_ = SDL_CreateWindow(kTitle, windowed_.x, windowed_.y, windowed_.w, windowed_.h, flags);
  if (!window_) {
    why = SDL_GetError();
    return false;
  }
  SetIcon();
  return true;
}

WindowBackend::Opening WindowBackend::ChoosePlace(const WindowOptions& options,
                                                  const SDL_Rect& usable, bool knowUsable) {
  std::vector<Rect> screens;
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(i, &r) == 0) screens.push_back(Rect{r.x, r.y, r.w, r.h});
  }
  Opening opening{options.fullscreen, false, options.scale, knowUsable, usable};
  const std::optional<WindowPlace>& place = options.place;
  if (options.scale < 1 && place && place->width >= kMinWidth && place->height >= kMinHeight &&
      PlaceFits(Rect{place->x, place->y, place->width, place->height}, screens)) {
    windowed_ = SDL_Rect{place->x, place->y, place->width, place->height};
    opening.fullscreen = options.fullscreen || place->fullscreen;
    opening.remembered = true;
    return opening;
  }
  // Centred without a frame for now; once the window manager has framed the window, the frame
  // is centred (PlaceInTheFrame).
  int scale = options.scale > 0 ? options.scale : std::max(1, DefaultScale(usable.w, usable.h));
  int w = kShotWidth * scale, h = kShotHeight * scale;
  windowed_ = SDL_Rect{usable.x + (usable.w - w) / 2, usable.y + (usable.h - h) / 2, w, h};
  if (knowUsable && options.scale < 1 && DefaultScale(usable.w, usable.h) == 0) {
    openingNote_ = TooSmallNote(usable, "is smaller than the 640 x 480 window");
    opening.fullscreen = true;
  }
  return opening;
}

void WindowBackend::SetIcon() {
  std::vector<std::uint8_t> icon = IconPixels(kIconSize);
  if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), kIconSize, kIconSize, 32,
                                                          kIconSize * 4, SDL_PIXELFORMAT_RGBA32)) {
    SDL_SetWindowIcon(window_, s);
    SDL_FreeSurface(s);
  }
}

void WindowBackend::Show() {
  // Not on X: SDL's own way.
  if (!AskXToMap(window_, true)) {
    SDL_ShowWindow(window_);
    return;
  }
  // A window manager that is still starting can hold the request unanswered until something
  // else reaches it, and one that went away lost it: asked again meanwhile.
  const auto start = Clock::now();
  auto again = start + kMapAgain;
  for (;;) {
    std::optional<bool> mapped = XMapped(window_);
    if (!mapped) break;
    // Mapped: SDL finds it so, waits for nothing and gives it the focus where no manager runs.
    if (*mapped) {
      SDL_ShowWindow(window_);
      return;
    }
    auto now = Clock::now();
    if (now >= start + kMapWait) break;
    if (now >= again) {
      AskXToMap(window_, false);
      again = now + kMapAgain;
    }
    SDL_Delay(5);
  }
  // The game goes on; the window shows (SDL hears it mapped) once the manager gets to it.
  mapPending_ = true;
  mapAskAt_ = Clock::now() + kMapAgain;
}

void WindowBackend::AskAgainToMap() {
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0) {
    mapPending_ = false;
    return;
  }
  auto now = Clock::now();
  if (now < mapAskAt_) return;
  AskXToMap(window_, false);
  mapAskAt_ = now + kMapAgain;
}

bool WindowBackend::WaitForTheManager(const std::function<bool()>& done) {
  auto until = Clock::now() + kFrameWait;
  for (;;) {
    SDL_PumpEvents();
    if (done()) return true;
    if (Clock::now() >= until) return false;
    SDL_Delay(5);
  }
}

WindowBackend::Frame WindowBackend::TheFrame() const {
  Frame f;
  if (SDL_GetWindowBordersSize(window_, &f.top, &f.left, &f.bottom, &f.right) != 0) return Frame{};
  return f;
}

void WindowBackend::PlaceInTheFrame() {
  // A window opened fullscreen keeps its windowed place for F11.
  if (opening_.fullscreen) return;
  // The window manager tells the frame once it has framed the window, a moment after it
  // appears; without a window manager there is none, and the window is where it was made.
  Frame f;
  WaitForTheManager([&] {
    f = TheFrame();
    return f.left + f.right + f.top + f.bottom > 0;
  });
  int frameW = f.left + f.right, frameH = f.top + f.bottom;
  if (!opening_.remembered && opening_.knowUsable) {
    const SDL_Rect& usable = opening_.usable;
    int scale =
        opening_.scale > 0 ? opening_.scale : DefaultScale(usable.w, usable.h, frameW, frameH);
    if (scale == 0) {
      openingNote_ = TooSmallNote(usable, "cannot hold the 640 x 480 window and its frame");
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
      return;
    }
    int w = kShotWidth * scale, h = kShotHeight * scale;
    windowed_ = SDL_Rect{usable.x + (usable.w - w - frameW) / 2 + f.left,
                         usable.y + (usable.h - h - frameH) / 2 + f.top, w, h};
  }
  // Where the window was made, the window manager put its frame (the frame's corner at the
  // place asked for); the window's inside goes where it belongs. SDL's position is the
  // inside's, as is the place remembered.
  PutBack();
}

void WindowBackend::PutBack() {
  int w = 0, h = 0, x = 0, y = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w != windowed_.w || h != windowed_.h) SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
  SDL_GetWindowPosition(window_, &x, &y);
  if (x != windowed_.x || y != windowed_.y)
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
}

WindowPlace WindowBackend::Place() const {
  WindowPlace p;
  if (!window_) return p;
  p.fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  if (p.fullscreen) {
    p.x = windowed_.x;
    p.y = windowed_.y;
    p.width = windowed_.w;
    p.height = windowed_.h;
  } else {
    SDL_GetWindowPosition(window_, &p.x, &p.y);
    SDL_GetWindowSize(window_, &p.width, &p.height);
  }
  return p;
}

bool WindowBackend::ChoosePath(const WindowOptions& options, std::string& why) {
  if (options.path != PicturePath::Cpu && !OpenRenderer(options, why)) return false;
  if (!renderer_ && !UseSurface()) {
    // Some video drivers give no surface to draw into: the renderer after all.
    why = SDL_GetError();
    if (options.path == PicturePath::Auto) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) return false;
    why.clear();
  }
  if (renderer_) {
    SDL_RenderSetVSync(renderer_, options.vsync ? 1 : 0);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    texture_ = CreateTexture();
    if (!texture_) {
      why = SDL_GetError();
      return false;
    }
    uploadAll_ = true;  // the first frame uploads the whole picture
  }
  return true;
}

bool WindowBackend::OpenRenderer(const WindowOptions& options, std::string& why) {
  // Without OpenGL, or with it on a software rasteriser, the only renderer would draw the
  // whole window on the processor at every change: the surface path, and no renderer made.
  if (options.path == PicturePath::Auto && glRenderer_ &&
      (glRenderer_->empty() || IsSoftwareRenderer("opengl", *glRenderer_)))
    return true;
  // Vsync where the driver gives it; some (SDL's dummy driver) refuse: go on without.
  if (options.vsync) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (options.path == PicturePath::Gpu) {
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) why = SDL_GetError();
    return renderer_ != nullptr;
  }
  // Not asked beforehand (SDL's video was running already): the renderer made tells.
  if (renderer_) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    std::string gl = std::strncmp(info.name, "opengl", 6) == 0 ? GlRendererString() : "";
    if (IsSoftwareRenderer(info.name, gl)) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
  }
  return true;
}

bool WindowBackend::UseSurface() {
  // The window's own surface, without SDL putting a (software) renderer behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (s && s->format->BytesPerPixel != 4)
    SDL_SetError("the window's surface is not 32 bits a pixel");
  return s && s->format->BytesPerPixel == 4;
}

void WindowBackend::StartPicture() {
  picture_.assign(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, 0);
  RenderPage(shown_, shownBlink_, picture_.data());
  Timing timing;
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
    timing.framePeriod = std::chrono::nanoseconds(1'000'000'000LL / mode.refresh_rate);
  if (vsync_) timing.presentEarly = kPresentEarly;
  timing.pumpEvery = kPumpEvery;
  SetTiming(timing);
  SDL_StartTextInput();
  UpdateKeyboardGrab();
  RestartClock();
}

// --- Frames ---

std::optional<LiveBackend::Clock::time_point> WindowBackend::PresentFrame(Console& con) {
  if (titleNoteUntil_ && Clock::now() >= *titleNoteUntil_) {
    SDL_SetWindowTitle(window_, replayTitle_.empty() ? kTitle : replayTitle_.c_str());
    titleNoteUntil_.reset();
  }
  // The present returned as the display took the frame (with vsync): the next one is timed
  // from that moment, handed over a little early.
  if (Present(con, false)) return lastPresent_;
  return std::nullopt;
}

void WindowBackend::WaitUntil(Console&, Clock::time_point t) { std::this_thread::sleep_until(t); }

bool WindowBackend::BlinkShown(Clock::time_point now) const {
  return BlinkShownAfter(now - origin_);
}

// --- Keys and window events ---

void WindowBackend::PumpEvents(Console& con) {
  if (ProcessSignals* signals = ProcessSignals::Owner()) {
    if (int sig = signals->TakeQuit()) {
      Quit(con, sig == SIGHUP ? kExitSignalBase + SIGHUP : kExitOk);
      return;
    }
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(con, e);
  if (mapPending_) AskAgainToMap();
  if (!xLocks_ && keyboardFocus_) {
    lockEnd_ = SdlLockStates();
    if (!lockStart_.caps) lockStart_ = lockEnd_;
  }
}

std::string WindowBackend::LocksExitLine() const {
  if (!xLocks_) return LockExitLine(lockStart_, lockEnd_);
  std::optional<LockStates> now = XLockStates(window_);
  return now ? LockExitLine(lockStart_, *now) : std::string();
}

void WindowBackend::HandleEvent(Console& con, const SDL_Event& e) {
  gamepads_.HandleEvent(con, e, Held(), KeysOnlyQuit());
  // What a key down says about its text holds for the text event right after it only.
  if (e.type != SDL_TEXTINPUT) {
    swallowText_ = false;
    textLetter_ = 0;
  }
  switch (e.type) {
    case SDL_QUIT:
      Quit(con, kExitOk);
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(con, e.window);
      break;
    case SDL_RENDER_TARGETS_RESET:
      sendWhole_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The GPU lost its textures: the picture goes up again whole.
      textureLost_ = true;
      sendWhole_ = true;
      break;
    case SDL_KEYDOWN:
      HandleKeyDown(con, e.key);
      break;
    case SDL_KEYUP:
      HandleKeyUp(e.key);
      break;
    case SDL_TEXTINPUT:
      HandleText(con, e.text);
      break;
    default:
      break;
  }
}

void WindowBackend::HandleWindowEvent(Console& con, const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
      Held().ReleaseAll();
      focused_ = false;
      keyboardFocus_ = false;
      if (InGame()) SetPause(true);
      UpdateKeyboardGrab();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      focused_ = true;
      keyboardFocus_ = true;
      UpdateKeyboardGrab();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      if (InGame()) SetPause(true);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      Quit(con, kExitOk);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      surfaceStale_ = true;
      sendWhole_ = true;
      break;
    // Part of the window must be drawn again: it was uncovered, restored, shown, moved (back
    // onto the screen) or put on another display.
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      sendWhole_ = true;
      break;
    default:
      break;
  }
}

void WindowBackend::NoteKeyText(const SDL_Keysym& k, bool types) {
  // Only a key of a character has a text event of its own to follow.
  swallowText_ = !types && (k.sym & SDLK_SCANCODE_MASK) == 0 && k.sym >= SDLK_SPACE;
  textLetter_ = k.scancode >= SDL_SCANCODE_A && k.scancode <= SDL_SCANCODE_Z
                    ? static_cast<char>('a' + (k.scancode - SDL_SCANCODE_A))
                    : 0;
  textShift_ = ((k.mod & KMOD_SHIFT) != 0) != ((k.mod & KMOD_CAPS) != 0);
}

bool WindowBackend::WindowKey(Console& con, const SDL_KeyboardEvent& e) {
  const SDL_Keysym& k = e.keysym;
  if (k.sym == SDLK_c && (k.mod & KMOD_CTRL)) {
    Quit(con, kExitOk);
    return true;
  }
  if (k.scancode == SDL_SCANCODE_F11) {
    if (!e.repeat) ToggleFullscreen();
    return true;
  }
  if (k.scancode == SDL_SCANCODE_F12) {
    if (!e.repeat) SaveScreenshot(con);
    return true;
  }
  bool pauseKey = k.scancode == SDL_SCANCODE_PAUSE || k.scancode == SDL_SCANCODE_P;
  if (KeysOnlyQuit()) {
    swallowP_ = k.scancode == SDL_SCANCODE_P;
    return ReplayKey(con, e);
  }
  if (pauseKey && InGame()) {
    if (!e.repeat) SetPause(!Paused());
    swallowP_ = k.scancode == SDL_SCANCODE_P;
    return true;
  }
  return false;
}

namespace {

// The keys of a replay's controls.
std::optional<ReplayControl::Command> ReplayCommandOf(SDL_Scancode sc) {
  using Command = ReplayControl::Command;
  switch (sc) {
    case SDL_SCANCODE_P:
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_SPACE:
      return Command::kPause;
    case SDL_SCANCODE_PERIOD:
    case SDL_SCANCODE_KP_PERIOD:
      return Command::kStep;
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_EQUALS:
    case SDL_SCANCODE_KP_PLUS:
      return Command::kFaster;
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_MINUS:
    case SDL_SCANCODE_KP_MINUS:
      return Command::kSlower;
    case SDL_SCANCODE_LEFT:
      return Command::kBack;
    case SDL_SCANCODE_RIGHT:
      return Command::kForward;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool WindowBackend::ReplayKey(Console& con, const SDL_KeyboardEvent& e) {
  using Command = ReplayControl::Command;
  SDL_Scancode sc = e.keysym.scancode;
  if (std::optional<Command> c = ReplayCommandOf(sc)) {
    // A held key repeats its step and its jump, not its pause or its change of speed.
    bool repeats = *c == Command::kStep || *c == Command::kBack || *c == Command::kForward;
    if (!e.repeat || repeats) ReplayCommand(con, *c);
    return true;
  }
  // Once it has ended, a replay is left with Esc, Q or Enter too.
  bool leaves = sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_Q || sc == SDL_SCANCODE_RETURN ||
                sc == SDL_SCANCODE_KP_ENTER;
  if (leaves && Replay().HasEnded()) Quit(con, con.ExitStatus());
  return leaves;
}

void WindowBackend::ReplayLineChanged(const std::string& line) {
  replayTitle_ = std::string(kTitle) + " - " + line;
  if (!titleNoteUntil_) SDL_SetWindowTitle(window_, replayTitle_.c_str());
}

void WindowBackend::HandleKeyDown(Console& con, const SDL_KeyboardEvent& e) {
  const SDL_Keysym& k = e.keysym;
  swallowP_ = false;
  std::optional<PcKey> held = HeldKeyOf(k.scancode);
  bool types = Held().TypingKeyDown(k.scancode, e.repeat != 0);
  NoteKeyText(k, types);
  if (WindowKey(con, e)) return;
  // While paused the game takes no keys: none is carried into it when it goes on.
  if (Paused() || KeysOnlyQuit()) return;
  if (held) Held().Press(*held, e.repeat != 0);
  if (auto named = NamedKeyOf(k.scancode); named && types) con.Keys().Push(KeyFor(*named));
}

void WindowBackend::HandleKeyUp(const SDL_KeyboardEvent& e) {
  if (auto held = HeldKeyOf(e.keysym.scancode)) Held().Release(*held);
  Held().TypingKeyUp(e.keysym.scancode);
}

void WindowBackend::HandleText(Console& con, const SDL_TextInputEvent& e) {
  bool pausingP = swallowP_ && (!std::strcmp(e.text, "p") || !std::strcmp(e.text, "P"));
  bool swallow = pausingP || swallowText_;
  swallowP_ = swallowText_ = false;
  if (!swallow && !Paused() && !KeysOnlyQuit()) TypeKeyText(con, e.text, textLetter_, textShift_);
  textLetter_ = 0;
}

void WindowBackend::SetPause(bool on) {
  SetPaused(on);
  UpdateKeyboardGrab();
}

void WindowBackend::InGameChanged(Console&, bool) { UpdateKeyboardGrab(); }

void WindowBackend::UpdateKeyboardGrab() {
  if (!window_) return;
  // The desktop gets its keys back in the screens around a game, while paused and in a replay
  // (whose keys only quit).
  bool take = InGame() && !Paused() && !KeysOnlyQuit();
  if (take != keyboardTaken_) {
    SDL_SetWindowKeyboardGrab(window_, take ? SDL_TRUE : SDL_FALSE);
    keyboardTaken_ = take;
  }
  // The pointer has nothing to do over the game: hidden while the game has the keyboard and in
  // fullscreen, shown while paused and when the window has lost the focus.
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  bool hide = focused_ && !Paused() && (keyboardTaken_ || full);
  if (hide != pointerHidden_) {
    SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
    pointerHidden_ = hide;
  }
}

void WindowBackend::ToggleFullscreen() {
  bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (!full) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    // Back where it was, at the size it had, once the window manager has let go of the
    // screen: it puts the window back where it thinks it was, which for a window that opened
    // fullscreen is its frame at the window's place.
    SDL_Rect screen{};
    SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen);
    SDL_SetWindowFullscreen(window_, 0);
    WaitForTheManager([&] {
      int w = 0, h = 0;
      SDL_GetWindowSize(window_, &w, &h);
      return w != screen.w || h != screen.h;
    });
    PutBack();
  }
  UpdateKeyboardGrab();
  surfaceStale_ = true;
  sendWhole_ = true;
}

void WindowBackend::SetTitleNote(const std::string& note) {
  SDL_SetWindowTitle(window_, (std::string(kTitle) + " - " + note).c_str());
  titleNoteUntil_ = Clock::now() + kTitleNote;
}

void WindowBackend::SaveScreenshot(const Console& con) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  // The name is taken by creating the file (never an existing one), then the picture written
  // into it.
  std::string path, why;
  for (int n = 1; n < 1000 && path.empty(); ++n) {
    std::string name = ScreenshotName(stamp, n);
    std::string p = shotFolder_.empty() ? name : shotFolder_ + "/" + name;
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      path = p;
    } else if (errno != EEXIST) {
      why = std::strerror(errno);
      path = p;
      break;
    }
  }
  if (why.empty() && path.empty()) why = "too many screenshots in one second";
  if (why.empty() && !WritePng(path, ScreenshotPicture(con.Screen().Bytes()), why))
    std::remove(path.c_str());
  if (why.empty()) {
    lastShot_ = path;
    std::fprintf(stderr, "zorbling: saved %s\n", path.c_str());
    SetTitleNote("saved " + path);
  } else {
    std::fprintf(stderr, "zorbling: cannot save %s: %s\n", path.c_str(), why.c_str());
    SetTitleNote("cannot save a screenshot: " + why);
  }
}

// --- Picture ---

void WindowBackend::Compose(const PageBytes& page, PageBytes& shown) const {
  shown = page;
  // A replay says it is paused in the title, and its page stays as it was recorded.
  if (Paused() && !KeysOnlyQuit()) ShowPause(shown);
}

std::array<bool, kRows> WindowBackend::Convert(const PageBytes& page, bool blink) {
  std::array<bool, kRows> changed = ChangedRows(page, blink, shown_, shownBlink_, false);
  ForEachRun(changed, [&](int first, int last) {
    RenderRows(page, blink, picture_.data(), first, last);
    rowsConverted_ += last - first + 1;
  });
  shown_ = page;
  shownBlink_ = blink;
  return changed;
}

bool WindowBackend::Present(const Console& con, bool force, Clock::time_point at) {
  if (!window_) return false;
  PageBytes page;
  Compose(con.Screen().Bytes(), page);
  bool blink = BlinkShown(at);
  bool pageChanged = page != shown_;
  bool blinkChanged = blink != shownBlink_ && PageBlinks(page);
  bool whole = force || sendWhole_;
  if (!whole && !pageChanged && !blinkChanged) return false;
  std::array<bool, kRows> changed{};
  if (pageChanged || blinkChanged) {
    changed = Convert(page, blink);
    ++uploads_;
  }
  bool ok = CpuPath() ? PresentOnSurface(changed, whole) : PresentOnRenderer(changed);
  if (!ok) {
    // The rows just converted may not have reached the screen: the next frame sends the whole
    // picture again, since the page already counts as shown.
    sendWhole_ = true;
    uploadAll_ = true;
    surfaceStale_ = true;
    return false;
  }
  sendWhole_ = false;
  lastPresent_ = Clock::now();
  ++presents_;
  return true;
}

bool WindowBackend::PresentOnRenderer(const std::array<bool, kRows>& changed) {
  if (textureLost_) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = CreateTexture();
    if (!texture_) return false;
    textureLost_ = false;
    uploadAll_ = true;
  }
  bool ok = true;
  ForEachRun(uploadAll_ ? kEveryRow : changed, [&](int first, int last) {
    SDL_Rect area{0, first * 16, kPictureWidth, (last - first + 1) * 16};
    rowsSent_ += last - first + 1;
    ok = SDL_UpdateTexture(texture_, &area, picture_.data() + area.y * kPictureWidth,
                           kPictureWidth * 4) == 0 &&
         ok;
  });
  uploadAll_ = false;
  DrawOnRenderer();
  SDL_RenderPresent(renderer_);
  return ok;
}

void WindowBackend::DrawOnRenderer() {
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  Rect r = FourByThreeIn(ow, oh);
  SDL_Rect dst{r.x, r.y, r.w, r.h};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
}

SDL_Texture* WindowBackend::CreateTexture() {
  // The picture's own 0xRRGGBB words; enlarged with sharp pixels (nearest).
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     kPictureWidth, kPictureHeight);
  if (t) SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
  return t;
}

void WindowBackend::LayOutSurface(SDL_Surface* s) {
  surface_ = s;
  surfaceW_ = s->w;
  surfaceH_ = s->h;
  surfaceStale_ = false;
  box_ = FourByThreeIn(s->w, s->h);
  rowMap_ = ScaleMap(kPictureHeight, box_.h);
  colMap_ = ScaleMap(kPictureWidth, box_.w);
  const SDL_PixelFormat* f = s->format;
  surfaceIsRgb_ = f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
  for (std::size_t i = 0; i < kPalette.size(); ++i)
    surfaceColours_[i] =
        SDL_MapRGB(f, static_cast<Uint8>(kPalette[i] >> 16), static_cast<Uint8>(kPalette[i] >> 8),
                   static_cast<Uint8>(kPalette[i]));
  // The letterbox, once for this size.
  SDL_FillRect(s, nullptr, SDL_MapRGB(f, 0, 0, 0));
}

void WindowBackend::DrawRowsOnSurface(SDL_Surface* s, int first, int last) {
  auto convert = [this](std::uint32_t rgb) {
    if (surfaceIsRgb_) return rgb;
    for (std::size_t i = 0; i < kPalette.size(); ++i)
      if (kPalette[i] == rgb) return surfaceColours_[i];
    return surfaceColours_[0];
  };
  // The window rows that show picture rows first * 16 up to (last + 1) * 16.
  auto y0 = std::lower_bound(rowMap_.begin(), rowMap_.end(), first * 16) - rowMap_.begin();
  auto y1 = std::lower_bound(rowMap_.begin(), rowMap_.end(), (last + 1) * 16) - rowMap_.begin();
  for (auto y = y0; y < y1; ++y) {
    auto* dst = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) +
                                                 (box_.y + y) * s->pitch) +
                box_.x;
    if (y > y0 && rowMap_[y] == rowMap_[y - 1]) {
      std::memcpy(dst, reinterpret_cast<std::uint8_t*>(dst) - s->pitch,
                  static_cast<std::size_t>(box_.w) * 4);
      continue;
    }
    const std::uint32_t* src =
        picture_.data() + static_cast<std::size_t>(rowMap_[y]) * kPictureWidth;
    for (int x = 0; x < box_.w; ++x) dst[x] = convert(src[colMap_[x]]);
  }
  if (y1 > y0)
    rects_.push_back(
        SDL_Rect{box_.x, box_.y + static_cast<int>(y0), box_.w, static_cast<int>(y1 - y0)});
}

bool WindowBackend::PresentOnSurface(const std::array<bool, kRows>& changed, bool whole) {
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return false;
  bool relayout = surfaceStale_ || s != surface_ || s->w != surfaceW_ || s->h != surfaceH_;
  if (relayout) LayOutSurface(s);
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
  rects_.clear();
  int rows = 0;
  ForEachRun(relayout ? kEveryRow : changed, [&](int first, int last) {
    DrawRowsOnSurface(s, first, last);
    rows += last - first + 1;
  });
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  // What the window system lost (the window was covered, restored, its surface new) comes
  // back only from the whole surface: the changed rows alone would leave the rest as it was.
  if (relayout || whole) {
    rowsSent_ += kRows;
    return SDL_UpdateWindowSurface(window_) == 0;
  }
  rowsSent_ += rows;
  if (rects_.empty()) return true;
  return SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size())) == 0;
}

Image WindowBackend::WindowPicture(const PageBytes& page) const {
  int w = 0, h = 0;
  if (renderer_)
    SDL_GetRendererOutputSize(renderer_, &w, &h);
  else
    SDL_GetWindowSizeInPixels(window_, &w, &h);
  Image picture = RenderPage(page, shownBlink_);
  Rect box = FourByThreeIn(w, h);
  std::vector<int> rows = ScaleMap(kPictureHeight, box.h), cols = ScaleMap(kPictureWidth, box.w);
  Image out{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h)};
  for (int y = 0; y < box.h; ++y)
    for (int x = 0; x < box.w; ++x)
      out.pixels[static_cast<std::size_t>(box.y + y) * w + box.x + x] =
          picture.At(cols[x], rows[y]);
  return out;
}

Image WindowBackend::ScreenshotPicture(const PageBytes& page) {
  if (!renderer_) return WindowPicture(page);
  // A GPU's nearest sampling puts a pixel's centre that lies exactly on the edge between two
  // picture pixels on either of them (Mesa's llvmpipe does not always choose the same one), so
  // the file is read from the GPU's own drawing of the page, without the pause notice. The
  // next frame puts the picture shown back into the texture.
  std::vector<std::uint32_t> picture(picture_.size());
  RenderPage(page, shownBlink_, picture.data());
  SDL_UpdateTexture(texture_, nullptr, picture.data(), kPictureWidth * 4);
  uploadAll_ = true;
  sendWhole_ = true;
  return ReadFrame();
}

Image WindowBackend::ReadFrame() {
  Image img;
  if (renderer_) {
    // What the back buffer holds after a present is undefined (with OpenGL it is often the
    // frame before): the last frame is drawn into it again, as it was presented, and read.
    DrawOnRenderer();
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    img = Image{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h)};
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, img.pixels.data(), w * 4);
  } else if (surface_) {
    img = Image{surface_->w, surface_->h,
                std::vector<std::uint32_t>(static_cast<std::size_t>(surface_->w) * surface_->h)};
    SDL_ConvertPixels(surface_->w, surface_->h, surface_->format->format, surface_->pixels,
                      surface_->pitch, SDL_PIXELFORMAT_ARGB8888, img.pixels.data(),
                      surface_->w * 4);
  }
  for (auto& p : img.pixels) p &= 0xFFFFFF;
  return img;
}

}  // namespace zorb
