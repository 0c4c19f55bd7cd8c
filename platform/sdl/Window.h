// The window backend: the page shown in an SDL window and keys sensed from SDL's events. The
// live backend it is built on follows the virtual clock, times the frames, samples the keys
// and hands tones to the sink; the window supplies its three steps: its events are pumped
// (keys into the held keys and the key queue, controllers into the controller mapping), a
// frame is presented, and a wait is a plain sleep.
//
// The picture reaches the screen one of two ways. With a GPU, the 640 x 400 picture is a
// texture that the GPU enlarges to the window. Without one (a software renderer such as Mesa's
// llvmpipe would redo the whole window on the CPU at every change), the window's own surface is
// drawn on the CPU: only the rows of cells that changed are converted, enlarged through
// precomputed row and column maps and sent to the screen as their rectangles; the letterbox is
// drawn once per size, and the whole surface is sent again after the window system lost part
// of it (the window uncovered, restored, moved). Which way is found out before any renderer is
// made (GlProbe.h), so that the processor path loads no OpenGL. Either way a page that has not
// changed is neither drawn nor presented again, so an idle screen costs next to nothing.
//
// During a game the window takes the keyboard (so that Alt+Space and Alt+Tab reach the game,
// not the desktop) and hides the pointer, and the Pause key or P pauses it; so do minimising
// the window and losing the focus. The pause is shown on the status row of the picture only;
// the page is untouched.
//
// This header is for the window's tests and benchmarks; the program opens its window through
// WindowFactory.h, which needs no SDL header.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/Console.h"
#include "platform/live/KeyMapping.h"
#include "platform/live/LiveBackend.h"
#include "platform/live/ToneSink.h"
#include "platform/media/Picture.h"
#include "platform/sdl/SdlGamepad.h"
#include "platform/sdl/WindowFactory.h"

namespace zorb {

// True if a renderer does its drawing on the CPU: SDL's own software renderer, or a GL
// renderer on a software rasteriser (glRenderer is GL's renderer string, empty if not GL).
bool IsSoftwareRenderer(std::string_view rendererName, std::string_view glRenderer);

// The name F12 gives its n-th file of the second stamp (YYYYMMDD-HHMMSS): the first has no
// number, the next ones -2, -3 and so on.
std::string ScreenshotName(std::string_view stamp, int n);

class WindowBackend : public LiveWindow {
 public:
  // The foreground of blinking cells is shown for this long, then hidden as long (the
  // picture's own blink rate, Picture.h).
  static constexpr std::chrono::milliseconds kBlinkHalf = zorb::kBlinkHalf;
  // With vsync, a frame is handed over this long before the display is expected to take it,
  // so that the present waits only briefly.
  static constexpr std::chrono::microseconds kPresentEarly{2000};
  // Events are handled at least this often while the program runs.
  static constexpr std::chrono::microseconds kPumpEvery{1000};
  // How long a child process may take to say which OpenGL renderer the window would get.
  static constexpr std::chrono::milliseconds kProbeLimit{3000};
  // How long the window manager may take to say how large its frame is.
  static constexpr std::chrono::milliseconds kFrameWait{100};
  // How long Open waits for the window to be mapped (under X a window manager maps it), and how
  // often it asks again meanwhile; after that the game goes on, asking again as often while
  // events are handled, and the window shows once the manager maps it.
  static constexpr std::chrono::milliseconds kMapWait{5000};
  static constexpr std::chrono::milliseconds kMapAgain{250};
  // How long the window's title names the file F12 has just saved.
  static constexpr std::chrono::seconds kTitleNote{4};
  // The smallest window: the picture at its own size, below which rows would be lost.
  static constexpr int kMinWidth = kShotWidth;
  static constexpr int kMinHeight = kShotHeight;

  // sink may be null: no sound.
  explicit WindowBackend(ToneSink* sink = nullptr) : LiveWindow(sink), gamepads_(Pads()) {}
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  // Starts SDL's video and opens the window. Fails (with the reason, a phrase that names the
  // display) if the video cannot start, if SDL fell back on a driver that shows nothing
  // (offscreen, dummy) without being asked for it through SDL_VIDEODRIVER (or was asked for
  // one where options do not allow it), or if no window can be made.
  bool Open(const WindowOptions& options, std::string& why);

  // Handles every waiting SDL event now.
  void PumpEvents(Console& con);
  // Handles one event: keys, focus, window changes, quitting.
  void HandleEvent(Console& con, const SDL_Event& event);
  // Presents the page now if it differs from the last frame (or force); true if presented.
  // Blinking cells show the blink phase of real time now.
  bool Present(const Console& con, bool force) { return Present(con, force, Clock::now()); }
  // The same, with blinking cells in the blink phase of the moment at.
  bool Present(const Console& con, bool force, Clock::time_point at);
  // The page as the window shows it, at the window's size in pixels with the same sharp
  // enlargement and letterbox, in the blink phase last shown, without the pause notice (a
  // screenshot taken while paused shows the game).
  Image WindowPicture(const PageBytes& page) const;
  // What F12 saves: the same, and on the GPU path as the GPU draws it (WindowPicture's pixels
  // but at centres that lie exactly on an edge between two picture pixels, where a GPU may
  // show either).
  Image ScreenshotPicture(const PageBytes& page);
  // The last presented frame, read back from the screen's side (the renderer's output, drawn
  // again as it was presented, or the window's surface), the whole window.
  Image ReadFrame();

  WindowPlace Place() const override;
  // What Open told the player about how the window opened (empty if nothing): that the screen
  // is too small for a framed window, so it opened fullscreen.
  const std::string& OpeningNote() const { return openingNote_; }
  std::string UnseenNote() const override { return unseenNote_; }

  SDL_Window* Window() const { return window_; }
  // Null on the CPU path.
  SDL_Renderer* Renderer() const { return renderer_; }
  bool CpuPath() const { return renderer_ == nullptr; }
  bool VsyncOn() const { return vsync_; }
  // The lock keys left otherwise than they were found: under X by the keyboard's indicators
  // (Caps Lock, Num Lock and Scroll Lock where the keymap has them) when the window opened and
  // now; elsewhere by SDL's state of Caps Lock and Num Lock the first and the last time the
  // window had the keyboard's focus.
  std::string LocksExitLine() const override;
  const SdlGamepads& Gamepads() const { return gamepads_; }
  // Frames whose page (or blink phase, or pause) changed; frames presented; rows of cells
  // converted to pixels.
  std::int64_t Uploads() const { return uploads_; }
  std::int64_t Presents() const { return presents_; }
  std::int64_t RowsConverted() const { return rowsConverted_; }
  // Rows of cells sent towards the screen: uploaded to the texture, or their rectangles of the
  // window's surface updated.
  std::int64_t RowsSent() const { return rowsSent_; }
  Clock::time_point LastPresent() const { return lastPresent_; }
  Clock::duration FramePeriod() const { return GetTiming().framePeriod; }
  // Whether the window holds the keyboard now (during a game, not paused, not a replay).
  bool KeyboardTaken() const { return keyboardTaken_; }
  // Whether the mouse pointer is hidden over the window now (while the window holds the
  // keyboard, and in fullscreen, unless paused or without the focus).
  bool PointerHidden() const { return pointerHidden_; }
  // How long the next Open lets the child process take to say which OpenGL renderer the
  // window would get (kProbeLimit unless set): a test on a busy machine gives it longer.
  void SetProbeLimit(std::chrono::milliseconds limit) { probeLimit_ = limit; }
  // Where F12 saves its PNG files (the current folder unless set).
  void SetScreenshotFolder(std::string folder) { shotFolder_ = std::move(folder); }
  const std::string& LastScreenshot() const { return lastShot_; }
  // Pauses or resumes (the Pause key and P do this during a game).
  void SetPause(bool on);

 protected:
  void Pump(Console& con) override { PumpEvents(con); }
  std::optional<Clock::time_point> PresentFrame(Console& con) override;
  // A plain sleep: a window shows frames 16 ms apart, and the pacer keeps time by the virtual
  // clock, so a wake-up some 0.1 ms late changes nothing anyone sees, while spinning the last
  // stretch of every wait would cost more than all the drawing.
  void WaitUntil(Console& con, Clock::time_point t) override;
  void InGameChanged(Console& con, bool inGame) override;
  // The window's title says where a replay is: "ZORBLING - replay 2x 1:23".
  void ReplayLineChanged(const std::string& line) override;

 private:
  bool BlinkShown(Clock::time_point now) const;
  // The parts of HandleEvent: the window's own events, and the keyboard's.
  void HandleWindowEvent(Console& con, const SDL_WindowEvent& e);
  void HandleKeyDown(Console& con, const SDL_KeyboardEvent& e);
  void HandleKeyUp(const SDL_KeyboardEvent& e);
  void HandleText(Console& con, const SDL_TextInputEvent& e);
  // What the key going down says about the text event that may follow it: whether the text is
  // swallowed, and its Latin letter with Shift.
  void NoteKeyText(const SDL_Keysym& k, bool types);
  // The keys that work the window and the run rather than the game (Ctrl+C, F11, F12, and P or
  // Pause during a game): true if the key was one, which then goes no further.
  bool WindowKey(Console& con, const SDL_KeyboardEvent& e);
  // The page as the window shows it: the pause notice over the status row while paused.
  void Compose(const PageBytes& page, PageBytes& shown) const;
  // The jobs of Open, in order.
  bool StartVideo(const WindowOptions& options, std::string& why);
  bool CreateWindow(const WindowOptions& options, std::string& why);
  // How the window opens: fullscreen or not, at the place remembered (windowed_) or at the
  // usual one, at the scale asked for (0: the largest that fits with the frame), in the usable
  // area of the screen when it is known.
  struct Opening {
    bool fullscreen = false;
    bool remembered = false;
    int scale = 0;
    bool knowUsable = false;
    SDL_Rect usable{};
  };
  Opening ChoosePlace(const WindowOptions& options, const SDL_Rect& usable, bool knowUsable);
  void SetIcon();
  // The window manager's frame round the window (all 0 without one).
  struct Frame {
    int top = 0, left = 0, bottom = 0, right = 0;
  };
  Frame TheFrame() const;
  // Handles SDL's events until done says the window manager has done what it was asked, or
  // kFrameWait has gone by; whether it was done.
  bool WaitForTheManager(const std::function<bool()>& done);
  // Once the window manager has framed the window: its inside at the remembered place, or the
  // usual size (the largest multiple that fits the usable area with the frame, or the scale
  // asked for) with the frame centred in the usable area, or fullscreen when even 640 x 480 does
  // not fit with the frame.
  void PlaceInTheFrame();
  // Gives the window the size and the position of windowed_, where they differ.
  void PutBack();
  // Shows the window made hidden: under X it is mapped here, with a wait that ends (kMapWait).
  void Show();
  // Asks X again to map a window that has never been mapped yet, every kMapAgain.
  void AskAgainToMap();
  // The picture path: the renderer, or the window's own surface.
  bool ChoosePath(const WindowOptions& options, std::string& why);
  bool OpenRenderer(const WindowOptions& options, std::string& why);
  bool UseSurface();
  void StartPicture();

  // Converts the rows of cells that changed from what is shown; returns which did.
  std::array<bool, kRows> Convert(const PageBytes& page, bool blink);
  bool PresentOnRenderer(const std::array<bool, kRows>& changed);
  // Draws the texture into the letterbox of the renderer's output, without presenting it.
  void DrawOnRenderer();
  SDL_Texture* CreateTexture();
  // Sends the changed rows to the screen, or with whole the whole picture.
  bool PresentOnSurface(const std::array<bool, kRows>& changed, bool whole);
  void LayOutSurface(SDL_Surface* s);
  void DrawRowsOnSurface(SDL_Surface* s, int first, int last);
  // Takes or gives back the keyboard, hides or shows the pointer, as the run now needs.
  void UpdateKeyboardGrab();
  void ToggleFullscreen();
  void SaveScreenshot(const Console& con);
  // A key of a replay's controls (or one that leaves a replay that has ended): true if e was
  // one, which then does nothing else.
  bool ReplayKey(Console& con, const SDL_KeyboardEvent& e);
  void SetTitleNote(const std::string& note);

  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  // GL's renderer string as a child process found it (empty: no OpenGL); unknown if not asked.
  std::optional<std::string> glRenderer_;
  std::chrono::milliseconds probeLimit_ = kProbeLimit;
  // Under X, the window is not mapped yet though Open has asked (and waited kMapWait): asked
  // again at mapAskAt_ until it is.
  bool mapPending_ = false;
  Clock::time_point mapAskAt_{};
  // GPU path: the 640 x 400 picture, enlarged by the GPU with sharp pixels.
  SDL_Texture* texture_ = nullptr;
  bool textureLost_ = false;
  bool uploadAll_ = false;
  // CPU path: the window's surface as last drawn, the picture's place in it, and which picture
  // row and column each of its rows and columns shows.
  SDL_Surface* surface_ = nullptr;
  int surfaceW_ = 0, surfaceH_ = 0;
  bool surfaceStale_ = true;
  Rect box_;
  std::vector<int> rowMap_, colMap_;
  std::vector<SDL_Rect> rects_;
  std::array<std::uint32_t, 16> surfaceColours_{};
  bool surfaceIsRgb_ = true;  // the surface takes 0xRRGGBB words as they are

  std::vector<std::uint32_t> picture_;  // the 640 x 400 picture of the shown page
  bool vsync_ = false;

  // The game controllers, read into the live backend's controller mapping.
  SdlGamepads gamepads_;
  Clock::time_point origin_ = Clock::now();  // where the blink phases start
  Clock::time_point lastPresent_{};
  bool sendWhole_ = true;  // the next frame sends the whole picture to the screen
  PageBytes shown_{};      // the page as last drawn, pause notice included
  bool shownBlink_ = true;
  std::int64_t uploads_ = 0;
  std::int64_t presents_ = 0;
  std::int64_t rowsConverted_ = 0;
  std::int64_t rowsSent_ = 0;

  bool xLocks_ = false;         // the X server tells the lock indicators
  bool keyboardFocus_ = false;  // SDL has said the window has the keyboard's focus
  LockStates lockStart_, lockEnd_;
  bool keyboardTaken_ = false;
  bool pointerHidden_ = false;
  bool focused_ = true;
  bool swallowP_ = false;  // the P that paused: its text is not typed
  // What the key whose text comes next was: held since a game ended (its text is not typed),
  // and its Latin letter ('a' to 'z', 0 for no letter key) with Shift.
  bool swallowText_ = false;
  char textLetter_ = 0;
  bool textShift_ = false;
  Opening opening_;
  // Where the window was before it went fullscreen, to put it back there.
  SDL_Rect windowed_{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kShotWidth, kShotHeight};

  std::string openingNote_;
  std::string unseenNote_;
  std::string shotFolder_;
  std::string lastShot_;
  std::optional<Clock::time_point> titleNoteUntil_;
  std::string replayTitle_;  // the title during a replay, empty otherwise
};

}  // namespace zorb
