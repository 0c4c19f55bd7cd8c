#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

#include "console/Recorder.h"
#include "headless/ScriptRunner.h"
#include "platform/media/Png.h"
#include "platform/media/Sizing.h"
#include "platform/sdl/Window.h"
#include "tests/TapCases.h"
#include "tests/platform/sdl/SdlTestSupport.h"

namespace zorb {
namespace {

using namespace std::literals;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseHeadlessSdl();
    std::string why;
    ASSERT_TRUE(window_.Open(WindowOptions{}, why)) << why;
  }
  void TearDown() override { SDL_Quit(); }

  // Pushes an event into SDL's queue, as the video driver does for a real key.
  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  static SDL_Event KeyEvent(Uint32 type, SDL_Scancode sc, bool repeat = false,
                            Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = mod;
    return e;
  }
  static void Down(SDL_Scancode sc, bool repeat = false) {
    Push(KeyEvent(SDL_KEYDOWN, sc, repeat));
  }
  static void Up(SDL_Scancode sc) { Push(KeyEvent(SDL_KEYUP, sc)); }
  static void Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    Push(e);
  }
  static void WindowEvent(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    Push(e);
  }
  // One game pass: it samples the keys the events left.
  void Pass() { con_.BeginPass(); }
  std::string Typed() {
    std::string s;
    for (Key k = con_.Keys().Pop(); !k.Empty(); k = con_.Keys().Pop()) s += k.Text();
    return s;
  }

  WindowBackend window_;
  Console con_{window_, test::Instant()};
};

TEST_F(WindowTest, OpensAtTheScaleAskedForWithOrWithoutVsync) {
  // The dummy driver's desktop is 1024 x 768: one 640 x 480 fits.
  int w = 0, h = 0;
  SDL_GetWindowSize(window_.Window(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  SDL_GetWindowMinimumSize(window_.Window(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);

  WindowBackend big;
  std::string why;
  WindowOptions o;
  o.scale = 2;
  o.vsync = false;
  ASSERT_TRUE(big.Open(o, why)) << why;
  EXPECT_FALSE(big.VsyncOn());
  SDL_GetWindowSize(big.Window(), &w, &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 960);
}

// The dummy driver's only renderer is SDL's software one: left alone unless asked for.
TEST_F(WindowTest, TheRendererIsUsedOnlyWhenItIsNotASoftwareOneOrWhenAskedFor) {
  struct Case {
    PicturePath path;
    bool cpu;
  };
  for (Case c : {Case{PicturePath::Auto, true}, Case{PicturePath::Cpu, true},
                 Case{PicturePath::Gpu, false}}) {
    WindowBackend w;
    std::string why;
    WindowOptions o;
    o.path = c.path;
    ASSERT_TRUE(w.Open(o, why)) << why;
    EXPECT_EQ(w.CpuPath(), c.cpu) << static_cast<int>(c.path);
    EXPECT_EQ(w.Renderer() == nullptr, c.cpu);
  }
}

TEST(WindowChoice, SoftwareRenderersAreKnownByTheirNames) {
  struct Case {
    const char* renderer;
    const char* gl;
    bool software;
  };
  const Case cases[] = {
      {"software", "", true},
      {"opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"opengles2", "softpipe", true},
      {"opengl", "Mesa X11 (swrast)", true},
      {"opengl", "Software Rasterizer", true},
      {"opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"opengl", "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
      {"opengles2", "Mali-G52", false},
      {"direct3d11", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsSoftwareRenderer(c.renderer, c.gl), c.software) << c.renderer << " " << c.gl;
}

TEST_F(WindowTest, HeldKeysSetTheStateBytesAndTypedKeysFillTheQueue) {
  struct Case {
    SDL_Scancode key;
    int shift;   // ShiftState while held, toggles apart
    int locks;   // LockKeysDown while held
    int toggle;  // the ShiftState bit the press flips
    std::string_view typed;
  };
  const Case cases[] = {
      {SDL_SCANCODE_RSHIFT, 1, 0, 0, ""sv},
      {SDL_SCANCODE_LSHIFT, 2, 0, 0, ""sv},
      {SDL_SCANCODE_LCTRL, 4, 0, 0, ""sv},
      {SDL_SCANCODE_RCTRL, 4, 0, 0, ""sv},
      {SDL_SCANCODE_LALT, 8, 0, 0, ""sv},
      {SDL_SCANCODE_RALT, 8, 0, 0, ""sv},
      {SDL_SCANCODE_SCROLLLOCK, 0, 16, 16, ""sv},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0, 32, 32, ""sv},
      {SDL_SCANCODE_CAPSLOCK, 0, 64, 64, ""sv},
      {SDL_SCANCODE_INSERT, 0, 128, 128, "\0R"sv},
      {SDL_SCANCODE_LEFT, 0, 32, 0, "\0K"sv},
      {SDL_SCANCODE_RIGHT, 0, 16, 0, "\0M"sv},
      {SDL_SCANCODE_UP, 2, 0, 0, "\0H"sv},
      {SDL_SCANCODE_DOWN, 8, 0, 0, "\0P"sv},
      {SDL_SCANCODE_KP_4, 0, 32, 0, ""sv},
      {SDL_SCANCODE_KP_6, 0, 16, 0, ""sv},
      {SDL_SCANCODE_KP_8, 2, 0, 0, ""sv},
      {SDL_SCANCODE_KP_2, 8, 0, 0, ""sv},
      {SDL_SCANCODE_SPACE, 0, 64, 0, ""sv},
      {SDL_SCANCODE_RETURN, 0, 0, 0, "\r"sv},
      {SDL_SCANCODE_KP_ENTER, 0, 0, 0, "\r"sv},
      {SDL_SCANCODE_BACKSPACE, 0, 0, 0, "\b"sv},
      {SDL_SCANCODE_TAB, 0, 0, 0, "\t"sv},
      {SDL_SCANCODE_ESCAPE, 0, 0, 0, "\x1b"sv},
      {SDL_SCANCODE_HOME, 0, 0, 0, "\0G"sv},
      {SDL_SCANCODE_END, 0, 0, 0, "\0O"sv},
      {SDL_SCANCODE_PAGEUP, 0, 0, 0, "\0I"sv},
      {SDL_SCANCODE_PAGEDOWN, 0, 0, 0, "\0Q"sv},
      {SDL_SCANCODE_DELETE, 0, 0, 0, "\0S"sv},
      {SDL_SCANCODE_F1, 0, 0, 0, "\0;"sv},
      {SDL_SCANCODE_F10, 0, 0, 0, "\0D"sv},
      {SDL_SCANCODE_A, 0, 0, 0, ""sv},  // letters type through text events only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.key));
    std::string typed(c.typed);
    con_.SetShiftState(80);
    Down(c.key);
    Pass();
    EXPECT_EQ(con_.ShiftState() & 0x0F, c.shift);
    EXPECT_EQ(con_.ShiftState() & 0xF0, 80 ^ c.toggle);
    EXPECT_EQ(con_.LockKeysDown(), c.locks);
    EXPECT_EQ(Typed(), typed);
    Up(c.key);
    Pass();
    EXPECT_EQ(con_.ShiftState(), 80 ^ c.toggle);
    EXPECT_EQ(con_.LockKeysDown(), 0);
  }
}

TEST_F(WindowTest, TextIsTypedInCodePage437AndWhatItLacksIsDropped) {
  Text("aZ 3");
  Text("\xC3\xA9\xE2\x82\xAC\xC3\xB1");  // é (130), € (not in the code page), ñ (164)
  window_.PumpEvents(con_);
  EXPECT_EQ(Typed(), "aZ 3\x82\xA4");
}

TEST_F(WindowTest, AutoRepeatsTypeAgainButFlipNoToggle) {
  con_.SetShiftState(0);
  Down(SDL_SCANCODE_CAPSLOCK);
  Down(SDL_SCANCODE_CAPSLOCK, true);
  Down(SDL_SCANCODE_CAPSLOCK, true);
  Down(SDL_SCANCODE_DOWN);
  Down(SDL_SCANCODE_DOWN, true);
  Pass();
  EXPECT_EQ(con_.ShiftState(), 64 | 8);
  EXPECT_EQ(con_.LockKeysDown(), 64);
  EXPECT_EQ(Typed(), std::string("\0P\0P", 4));
}

TEST_F(WindowTest, ATapBetweenTwoPassesIsSeenByTheNextPassOnly) {
  Down(SDL_SCANCODE_NUMLOCKCLEAR);
  Up(SDL_SCANCODE_NUMLOCKCLEAR);
  con_.SetShiftState(0);
  Pass();
  EXPECT_EQ(con_.LockKeysDown(), 32);
  EXPECT_EQ(con_.ShiftState(), 32);  // the toggle stays flipped
  Pass();
  EXPECT_EQ(con_.LockKeysDown(), 0);
  EXPECT_EQ(con_.ShiftState(), 32);
}

// The shared table of presses and releases against passes, through SDL's key events.
TEST_F(WindowTest, EveryTapIsSeenByOnePassThatActsOnIt) {
  for (const testing::TapCase& c : testing::TapCases()) {
    SCOPED_TRACE(c.name);
    WindowBackend w;
    std::string why;
    ASSERT_TRUE(w.Open(WindowOptions{}, why)) << why;
    Console con(w, test::Instant());
    int pass = 0;
    w.SetPassReads([&pass] { return testing::TapPassReads(pass); });
    SDL_Scancode key = c.key == testing::TapKey::Steer ? SDL_SCANCODE_LEFT : SDL_SCANCODE_CAPSLOCK;
    testing::TapOutcome o = testing::PlayTapCase(
        c,
        [&](const testing::TapEvent& e) { Push(KeyEvent(e.down ? SDL_KEYDOWN : SDL_KEYUP, key)); },
        [&](int n) {
          pass = n;
          con.BeginPass();
          return con.LockKeysDown();
        });
    EXPECT_TRUE(o == c) << testing::Describe(o);
  }
}

// A tap as the window sensed it is recorded as the bytes each pass sampled, so the recording
// replayed headless gives every pass the very same held keys. (The lock toggles are no held
// keys: a stand-in such as the left arrow is recorded as the key it stands for, whose press in
// the replay flips its toggle; the game takes no notice of the toggles.)
TEST_F(WindowTest, ATapRecordedInTheWindowReplaysExactly) {
  for (const testing::TapCase& c : testing::TapCases()) {
    SCOPED_TRACE(c.name);
    WindowBackend w;
    std::string why;
    ASSERT_TRUE(w.Open(WindowOptions{}, why)) << why;
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&text, &size);
    ASSERT_NE(file, nullptr);
    std::vector<std::pair<int, int>> live, replayed;
    std::string recording;
    {
      Recorder recorder(w, file, [] { return std::string("{}"); });
      Console con(recorder, test::Instant());
      int pass = 0;
      w.SetPassReads([&pass] { return testing::TapPassReads(pass); });
      SDL_Scancode key =
          c.key == testing::TapKey::Steer ? SDL_SCANCODE_LEFT : SDL_SCANCODE_CAPSLOCK;
      testing::PlayTapCase(
          c,
          [&](const testing::TapEvent& e) {
            Push(KeyEvent(e.down ? SDL_KEYDOWN : SDL_KEYUP, key));
          },
          [&](int n) {
            pass = n;
            con.BeginPass();
            live.emplace_back(con.ShiftState() & 0x0F, con.LockKeysDown());
            return con.LockKeysDown();
          });
      std::fflush(file);
      recording = std::string(text, size) + recorder.Ending(con);
    }
    std::fclose(file);
    std::free(text);
    // The checks of the closing lines need the state of a game; the bytes are what counts here.
    std::string lines;
    std::istringstream in(recording);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("expect", 0) != 0) lines += line + "\n";
    ScriptError error;
    auto script = ParseScript(lines, error);
    ASSERT_TRUE(script) << error.message << "\n" << lines;
    std::FILE* quiet = std::fopen("/dev/null", "w");
    ScriptRunner runner(*script, quiet);
    Console replay(runner);
    runner.Start(replay);
    for (std::size_t n = 0; n < live.size() && !replay.Stopped(); ++n) {
      replay.BeginPass();
      replayed.emplace_back(replay.ShiftState() & 0x0F, replay.LockKeysDown());
    }
    std::fclose(quiet);
    EXPECT_EQ(replayed, live) << lines;
  }
}

// Space held to fire when the game ends: its repeats type nothing until it comes up and goes
// down again, and an arrow held with it types nothing either. A key pressed afterwards types.
TEST_F(WindowTest, AKeyHeldWhenTheGameEndsTypesNothingUntilPressedAgain) {
  Pass();  // a game
  Down(SDL_SCANCODE_SPACE);
  Text(" ");
  Down(SDL_SCANCODE_LEFT);
  Pass();
  EXPECT_EQ(Typed(), std::string(" \0K", 3));
  con_.PollKey();  // the first poll after the passes: the game is over
  auto poll = [this] {
    window_.PumpEvents(con_);
    return Typed();
  };
  Down(SDL_SCANCODE_SPACE, true);
  Text(" ");
  Down(SDL_SCANCODE_LEFT, true);
  Down(SDL_SCANCODE_A);
  Text("a");
  EXPECT_EQ(poll(), "a");
  Down(SDL_SCANCODE_LEFT, true);
  Text("b");  // text of no key down (an input method's): typed
  EXPECT_EQ(poll(), "b");
  Up(SDL_SCANCODE_SPACE);
  Down(SDL_SCANCODE_SPACE);
  Text(" ");
  Down(SDL_SCANCODE_SPACE, true);
  Text(" ");
  EXPECT_EQ(poll(), "  ");
}

// On a layout of another script a letter key types its own Latin letter when its text is a
// letter of that script, so Y, N and I answer the questions and open the instructions.
TEST_F(WindowTest, ALetterOfAnotherScriptTypesTheKeysLatinLetter) {
  struct Case {
    SDL_Scancode key;
    Uint16 mod;
    const char* text;
    std::string typed;
  };
  const Case cases[] = {
      {SDL_SCANCODE_Y, KMOD_NONE, "\xD0\xBD", "y"},         // Cyrillic en
      {SDL_SCANCODE_N, KMOD_LSHIFT, "\xD0\xA2", "N"},       // capital te
      {SDL_SCANCODE_I, KMOD_CAPS, "\xD0\xA8", "I"},         // capital sha, Caps Lock on
      {SDL_SCANCODE_Y, KMOD_NONE, "z", "z"},                // a Latin layout types as it is
      {SDL_SCANCODE_SEMICOLON, KMOD_NONE, "\xD0\xB6", ""},  // no letter key: not in the page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.key));
    Push(KeyEvent(SDL_KEYDOWN, c.key, false, c.mod));
    Text(c.text);
    Up(c.key);
    window_.PumpEvents(con_);
    EXPECT_EQ(Typed(), c.typed);
  }
}

// Away from X (here SDL's dummy driver) the lock keys' state is SDL's, which it takes from the
// window system while the window has the keyboard's focus: the state the first time the window
// had it is compared with the state the last time. Presses count for nothing by themselves
// (Scroll Lock, whose state SDL does not take from the system here, is never told), and what
// changes while the focus is elsewhere is known once it comes back.
TEST_F(WindowTest, TheLockKeysLeftOtherwiseThanTheyWereAreTold) {
  SDL_SetModState(KMOD_CAPS);
  window_.PumpEvents(con_);
  EXPECT_EQ(window_.LocksExitLine(), "") << "nothing known before the window had the focus";
  WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  window_.PumpEvents(con_);
  for (int i = 0; i < 3; ++i) {
    Down(SDL_SCANCODE_SCROLLLOCK);
    Up(SDL_SCANCODE_SCROLLLOCK);
  }
  window_.PumpEvents(con_);
  EXPECT_EQ(window_.LocksExitLine(), "") << "presses of Scroll Lock";
  SDL_SetModState(static_cast<SDL_Keymod>(KMOD_NUM));
  window_.PumpEvents(con_);
  EXPECT_EQ(window_.LocksExitLine(),
            "zorbling: the game left Caps Lock and Num Lock switched; press each once to put "
            "them back");
  WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  window_.PumpEvents(con_);
  SDL_SetModState(KMOD_CAPS);  // put back in another window: not known yet
  window_.PumpEvents(con_);
  EXPECT_NE(window_.LocksExitLine(), "");
  WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  window_.PumpEvents(con_);
  EXPECT_EQ(window_.LocksExitLine(), "") << "as it was, once the focus came back";
  SDL_SetModState(KMOD_NONE);
}

TEST_F(WindowTest, LosingFocusReleasesEveryHeldKey) {
  Down(SDL_SCANCODE_LALT);
  Down(SDL_SCANCODE_CAPSLOCK);
  Down(SDL_SCANCODE_LEFT);
  Pass();
  EXPECT_EQ(con_.ShiftState() & 0x0F, 8);
  EXPECT_EQ(con_.LockKeysDown(), 64 | 32);
  WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  Pass();
  EXPECT_EQ(con_.ShiftState() & 0x0F, 0);
  EXPECT_EQ(con_.LockKeysDown(), 0);
}

TEST_F(WindowTest, CtrlCQuitsWithStatusZero) {
  Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_C, false, KMOD_LCTRL));
  window_.PumpEvents(con_);
  EXPECT_TRUE(con_.Stopped());
  EXPECT_EQ(con_.ExitStatus(), 0);
  EXPECT_EQ(Typed(), "");
}

TEST_F(WindowTest, ClosingTheWindowQuitsWithStatusZero) {
  struct Case {
    Uint32 type;
    SDL_WindowEventID window;
  };
  for (Case c :
       {Case{SDL_QUIT, SDL_WINDOWEVENT_NONE}, Case{SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE}}) {
    WindowBackend w;
    std::string why;
    ASSERT_TRUE(w.Open(WindowOptions{}, why)) << why;
    Console con(w, test::Instant());
    SDL_Event e{};
    e.type = c.type;
    e.window.event = c.window;
    Push(e);
    con.PollKey();
    EXPECT_TRUE(con.Stopped()) << c.type;
    EXPECT_EQ(con.ExitStatus(), 0);
  }
}

TEST_F(WindowTest, OnlyAChangedPageIsUploadedAndPresented) {
  test::DrawFixture(con_);
  EXPECT_TRUE(window_.Present(con_, false));
  std::int64_t uploads = window_.Uploads();
  std::int64_t presents = window_.Presents();
  EXPECT_FALSE(window_.Present(con_, false));
  con_.PutCell(CellOffset(1, 1), con_.GetCell(CellOffset(1, 1)));  // same byte again
  EXPECT_FALSE(window_.Present(con_, false));
  EXPECT_EQ(window_.Uploads(), uploads);
  EXPECT_EQ(window_.Presents(), presents);
  con_.PutAttr(CellOffset(10, 10), 0x4E);
  EXPECT_TRUE(window_.Present(con_, false));
  EXPECT_EQ(window_.Uploads(), uploads + 1);
  EXPECT_TRUE(window_.Present(con_, true));  // a forced redraw (the window was exposed)
  EXPECT_EQ(window_.Uploads(), uploads + 1);
  EXPECT_EQ(window_.Presents(), presents + 2);
}

// What the window must show at width x height: the sharp enlargement of the page's picture
// in the 4:3 box, black around it.
Image Expected(const PageBytes& page, int width, int height) {
  Rect r = FourByThreeIn(width, height);
  Image big = Enlarge(RenderPage(page, true), r.w, r.h);
  Image out{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x)
      out.pixels[static_cast<std::size_t>(r.y + y) * width + r.x + x] = big.At(x, y);
  return out;
}

// Both picture paths show exactly the same pixels, at the window's own size and after resizes.
// A GPU samples its nearest pixel at each pixel's centre, as the CPU path does (but for centres
// exactly on an edge between two picture pixels: XvfbTest.cpp); SDL's software
// renderer (the one the dummy driver has) rounds its own way at some sizes, so the renderer
// path is compared at the sizes where that one samples at the centres too.
TEST_F(WindowTest, BothPicturePathsShowTheSharpEnlargementOfThePage) {
  struct Size {
    int w, h;
    bool rendererSamplesCentres;
  };
  const Size sizes[] = {{640, 480, true},  {1280, 960, true},  {1000, 480, true},
                        {1366, 768, true}, {1000, 750, false}, {700, 900, false}};
  Image frames[2];
  for (Size size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
    int i = 0;
    for (PicturePath path : {PicturePath::Gpu, PicturePath::Cpu}) {
      if (path == PicturePath::Gpu && !size.rendererSamplesCentres) continue;
      WindowBackend w;
      std::string why;
      WindowOptions o;
      o.path = path;
      ASSERT_TRUE(w.Open(o, why)) << why;
      Console con(w, test::Instant());
      test::DrawFixture(con);
      con.PutAttr(CellOffset(25, 40), 0x0C);  // steady: the two windows blink out of step
      ASSERT_TRUE(w.Present(con, true));
      SDL_SetWindowSize(w.Window(), size.w, size.h);
      w.PumpEvents(con);
      con.PutAttr(CellOffset(7, 7), 0x1F);  // a change after the resize
      ASSERT_TRUE(w.Present(con, false));
      frames[i] = w.ReadFrame();
      EXPECT_EQ(frames[i].pixels, Expected(con.Screen().Bytes(), size.w, size.h).pixels)
          << (path == PicturePath::Cpu ? "cpu" : "gpu");
      ++i;
    }
    if (i == 2) {
      EXPECT_EQ(frames[0].pixels, frames[1].pixels);
    }
  }
}

TEST_F(WindowTest, OnlyTheRowsThatChangedAreConvertedAndSent) {
  struct Case {
    const char* what;
    std::vector<int> rows;  // rows (1-based) in which a cell changes
    int converted;
  };
  const Case cases[] = {
      {"nothing", {}, 0},
      {"one cell", {10}, 1},
      {"two rows apart", {3, 20}, 2},
      {"three rows together", {11, 12, 13}, 3},
      {"the top and the bottom", {1, 25}, 2},
  };
  for (PicturePath path : {PicturePath::Gpu, PicturePath::Cpu}) {
    SCOPED_TRACE(path == PicturePath::Cpu ? "cpu" : "gpu");
    WindowBackend w;
    std::string why;
    WindowOptions o;
    o.path = path;
    ASSERT_TRUE(w.Open(o, why)) << why;
    Console con(w, test::Instant());
    test::DrawFixture(con);
    con.PutAttr(CellOffset(25, 40), 0x0C);  // steady: no blink phase changes a row
    ASSERT_TRUE(w.Present(con, true));
    int attr = 0x10;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      for (int row : c.rows) con.PutAttr(CellOffset(row, 5), ++attr);
      std::int64_t converted = w.RowsConverted(), sent = w.RowsSent();
      w.Present(con, false);
      EXPECT_EQ(w.RowsConverted() - converted, c.converted);
      EXPECT_EQ(w.RowsSent() - sent, c.converted);
    }
  }
}

// What covered the window is gone from the screen only when the whole picture is sent again:
// after each of these events the next frame on the CPU path sends every row, even when one
// row of the page changed meanwhile (the frame that would otherwise send that row alone).
TEST_F(WindowTest, TheCpuPathSendsTheWholePictureAfterTheWindowWasCoveredOrRestored) {
  struct Case {
    const char* what;
    SDL_WindowEventID event;  // NONE: the window is resized instead
    bool pageChanges;
    int sent;
  };
  const Case cases[] = {
      {"a change alone", SDL_WINDOWEVENT_NONE, true, 1},
      {"exposed", SDL_WINDOWEVENT_EXPOSED, false, kRows},
      {"exposed, a row changed", SDL_WINDOWEVENT_EXPOSED, true, kRows},
      {"restored, a row changed", SDL_WINDOWEVENT_RESTORED, true, kRows},
      {"shown", SDL_WINDOWEVENT_SHOWN, false, kRows},
      {"moved, a row changed", SDL_WINDOWEVENT_MOVED, true, kRows},
      {"on another display", SDL_WINDOWEVENT_DISPLAY_CHANGED, true, kRows},
      {"a new surface (resized), a row changed", SDL_WINDOWEVENT_SIZE_CHANGED, true, kRows},
  };
  ASSERT_TRUE(window_.CpuPath());
  test::DrawFixture(con_);
  con_.PutAttr(CellOffset(25, 40), 0x0C);  // steady: no blink phase changes a row
  window_.PumpEvents(con_);                // the events of the window's opening
  ASSERT_TRUE(window_.Present(con_, false));
  int attr = 0x10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.event == SDL_WINDOWEVENT_SIZE_CHANGED) SDL_SetWindowSize(window_.Window(), 800, 600);
    if (c.event != SDL_WINDOWEVENT_NONE) WindowEvent(c.event);
    window_.PumpEvents(con_);
    if (c.pageChanges) con_.PutAttr(CellOffset(9, 5), ++attr);
    std::int64_t sent = window_.RowsSent();
    ASSERT_TRUE(window_.Present(con_, false));
    EXPECT_EQ(window_.RowsSent() - sent, c.sent);
    // The frame after sends only what changes again.
    con_.PutAttr(CellOffset(9, 5), ++attr);
    sent = window_.RowsSent();
    ASSERT_TRUE(window_.Present(con_, false));
    EXPECT_EQ(window_.RowsSent() - sent, 1);
  }
}

TEST_F(WindowTest, AWideWindowIsLetterboxedInBlack) {
  test::DrawFixture(con_);
  con_.SetColour(0, 1);
  con_.ClearScreen();  // all blue
  SDL_SetWindowSize(window_.Window(), 1000, 480);
  window_.PumpEvents(con_);
  ASSERT_TRUE(window_.Present(con_, true));
  Image frame = window_.ReadFrame();
  ASSERT_EQ(frame.width, 1000);
  Rect r = FourByThreeIn(1000, 480);
  EXPECT_EQ(r.x, 180);
  EXPECT_EQ(frame.At(r.x - 1, 240), 0u);
  EXPECT_EQ(frame.At(r.x + r.w, 240), 0u);
  EXPECT_EQ(frame.At(r.x, 240), 0x0000AAu);
  EXPECT_EQ(frame.At(r.x + r.w - 1, 240), 0x0000AAu);
}

// A blinking cell's foreground is shown for one blink phase and hidden for the next; every
// other pixel stays as it was.
TEST_F(WindowTest, ABlinkingCellChangesBetweenTheBlinkPhasesAndNothingElseDoes) {
  struct Case {
    const char* what;
    int attr;
    bool changes;
  };
  const Case cases[] = {
      {"blinking light red on black", 0x8C, true},
      {"blinking yellow on red", 0xCE, true},
      {"steady light red on black", 0x0C, false},
  };
  // The cell at row 12, column 20 covers x 304..319 and y 211..230 of the 640 x 480 window.
  auto inCell = [](int x, int y) { return x >= 302 && x < 322 && y >= 209 && y < 233; };
  const auto half = WindowBackend::kBlinkHalf;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    con_.SetColour(7, 0);
    con_.ClearScreen();
    con_.PutCell(CellOffset(12, 20), 2);
    con_.PutAttr(CellOffset(12, 20), c.attr);
    auto t = WindowBackend::Clock::now();
    Image frames[3];
    for (int phase = 0; phase < 3; ++phase) {
      ASSERT_TRUE(window_.Present(con_, true, t + phase * half));
      frames[phase] = window_.ReadFrame();
    }
    int inside = 0, outside = 0;
    for (int y = 0; y < frames[0].height; ++y)
      for (int x = 0; x < frames[0].width; ++x)
        if (frames[0].At(x, y) != frames[1].At(x, y)) ++(inCell(x, y) ? inside : outside);
    EXPECT_EQ(inside > 0, c.changes);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(frames[0].pixels, frames[2].pixels);  // the phase after next looks as the first
  }
}

// F12 saves what the window shows, pixel for pixel, at the window's size: on both paths, at a
// whole multiple, at a size that is none and letterboxed, and while paused (the game, without
// the notice over its status row).
TEST_F(WindowTest, F12SavesThePictureTheWindowShowsAndTypesNothing) {
  struct Case {
    PicturePath path;
    int w, h;
    bool paused;
  };
  // SDL's software renderer (the dummy driver's) samples at pixel centres at these sizes.
  const Case cases[] = {
      {PicturePath::Cpu, 640, 480, false},  {PicturePath::Cpu, 1280, 960, false},
      {PicturePath::Cpu, 1000, 750, false}, {PicturePath::Cpu, 1366, 768, false},
      {PicturePath::Cpu, 800, 600, true},   {PicturePath::Gpu, 640, 480, false},
      {PicturePath::Gpu, 1366, 768, false},
  };
  std::string folder = ::testing::TempDir() + "zorbling-f12-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE((c.path == PicturePath::Cpu ? "cpu " : "gpu ") + std::to_string(c.w) + " x " +
                 std::to_string(c.h) + (c.paused ? ", paused" : ""));
    WindowBackend w;
    std::string why;
    WindowOptions o;
    o.path = c.path;
    ASSERT_TRUE(w.Open(o, why)) << why;
    w.SetScreenshotFolder(folder);
    Console con(w, test::Instant());
    test::DrawFixture(con);
    SDL_SetWindowSize(w.Window(), c.w, c.h);
    w.PumpEvents(con);
    ASSERT_TRUE(w.Present(con, true));
    Image shown = w.ReadFrame();
    ASSERT_EQ(shown.width, c.w);
    if (c.paused) {
      con.BeginPass();
      w.SetPause(true);
      ASSERT_TRUE(w.Present(con, false));
    }
    w.HandleEvent(con, KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F12));
    EXPECT_TRUE(con.Keys().Pop().Empty());
    ASSERT_FALSE(w.LastScreenshot().empty());
    Image saved;
    ASSERT_TRUE(ReadPng(w.LastScreenshot(), saved, why)) << why;
    EXPECT_EQ(saved.width, c.w);
    EXPECT_EQ(saved.height, c.h);
    EXPECT_EQ(saved.pixels, shown.pixels);
    std::filesystem::remove(w.LastScreenshot());
  }
  std::filesystem::remove_all(folder);
}

TEST(WindowNames, ScreenshotsOfOneSecondAreNumberedFromTheSecond) {
  struct Case {
    int n;
    const char* name;
  };
  for (Case c : {Case{1, "zorbling-20261222-194000.png"}, Case{2, "zorbling-20261222-194000-2.png"},
                 Case{17, "zorbling-20261222-194000-17.png"}})
    EXPECT_EQ(ScreenshotName("20261222-194000", c.n), c.name);
}

TEST_F(WindowTest, F12NamesItsFileInTheTitleAndNeverOverwritesOne) {
  namespace fs = std::filesystem;
  fs::path folder =
      fs::path(::testing::TempDir()) / ("zorbling-f12-names-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  window_.SetScreenshotFolder(folder.string());
  // The names of this second and the next are taken already.
  std::time_t now = std::time(nullptr);
  for (std::time_t t : {now, now + 1}) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::FILE* f = std::fopen((folder / ScreenshotName(stamp, 1)).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("taken", f);
    std::fclose(f);
  }
  test::DrawFixture(con_);
  std::vector<std::string> saved;
  for (int press = 0; press < 2; ++press) {
    Down(SDL_SCANCODE_F12);
    Up(SDL_SCANCODE_F12);
    window_.PumpEvents(con_);
    saved.push_back(window_.LastScreenshot());
    EXPECT_NE(std::string(SDL_GetWindowTitle(window_.Window())).find(saved.back()),
              std::string::npos);
  }
  EXPECT_NE(saved[0], saved[1]);
  int taken = 0, pictures = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (fs::file_size(entry.path()) == 5) {
      ++taken;
      continue;
    }
    Image img;
    std::string why;
    EXPECT_TRUE(ReadPng(entry.path().string(), img, why)) << entry.path() << ": " << why;
    ++pictures;
  }
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(pictures, 2);
  fs::remove_all(folder);
}

TEST_F(WindowTest, LeavingFullscreenPutsTheWindowBackWhereItWas) {
  SDL_SetWindowSize(window_.Window(), 800, 600);
  SDL_SetWindowPosition(window_.Window(), 120, 70);
  window_.PumpEvents(con_);
  Down(SDL_SCANCODE_F11);
  window_.PumpEvents(con_);
  EXPECT_TRUE(SDL_GetWindowFlags(window_.Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  Down(SDL_SCANCODE_F11);
  window_.PumpEvents(con_);
  EXPECT_FALSE(SDL_GetWindowFlags(window_.Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window_.Window(), &x, &y);
  SDL_GetWindowSize(window_.Window(), &w, &h);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 70);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
}

// The place remembered from the last run is used when it lies on a screen (the dummy driver's
// 1024 x 768) and no size or fullscreen is asked for; --scale asks for the size and a centred
// window, --fullscreen for fullscreen with the remembered place kept for F11.
TEST_F(WindowTest, TheRememberedPlaceIsUsedWhenItStillFitsAScreen) {
  struct Case {
    const char* what;
    std::optional<WindowPlace> place;
    int scale;
    bool fullscreen;
    WindowPlace opened;  // where the window opens (its windowed place when fullscreen)
  };
  const WindowPlace usual{192, 144, 640, 480, false};
  const Case cases[] = {
      {"nothing remembered", std::nullopt, 0, false, usual},
      {"remembered", WindowPlace{100, 50, 800, 600, false}, 0, false, {100, 50, 800, 600, false}},
      {"the whole screen", WindowPlace{0, 0, 1024, 768, false}, 0, false, {0, 0, 1024, 768, false}},
      {"remembered fullscreen",
       WindowPlace{100, 50, 800, 600, true},
       0,
       false,
       {100, 50, 800, 600, true}},
      {"off the screen", WindowPlace{600, 50, 800, 600, false}, 0, false, usual},
      {"above the screen", WindowPlace{100, -10, 800, 600, false}, 0, false, usual},
      {"smaller than the window can be", WindowPlace{100, 50, 320, 240, false}, 0, false, usual},
      {"--scale 1", WindowPlace{100, 50, 800, 600, true}, 1, false, usual},
      {"--fullscreen", WindowPlace{100, 50, 800, 600, false}, 0, true, {100, 50, 800, 600, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowBackend w;
    std::string why;
    WindowOptions o;
    o.place = c.place;
    o.scale = c.scale;
    o.fullscreen = c.fullscreen;
    ASSERT_TRUE(w.Open(o, why)) << why;
    EXPECT_EQ(w.Place(), c.opened);
    EXPECT_EQ(w.OpeningNote(), "");
    if (!c.opened.fullscreen) continue;
    // Out of fullscreen: the remembered place.
    Console con(w, test::Instant());
    w.HandleEvent(con, KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F11));
    WindowPlace windowed = c.opened;
    windowed.fullscreen = false;
    EXPECT_EQ(w.Place(), windowed);
  }
}

// In a replay the keys work its controls, type nothing, and the title says where it is; Esc
// leaves only once it has ended.
TEST_F(WindowTest, AReplaysKeysWorkItsControlsAndTheTitleSaysWhereItIs) {
  window_.SetKeysOnlyQuit(true);
  Down(SDL_SCANCODE_UP);
  Down(SDL_SCANCODE_UP, true);  // a held key does not change the speed again
  Down(SDL_SCANCODE_UP);
  window_.PumpEvents(con_);
  EXPECT_EQ(window_.Replay().Speed(), 4);
  Pass();
  EXPECT_STREQ(SDL_GetWindowTitle(window_.Window()), "ZORBLING - replay 4x 0:00");
  struct Step {
    SDL_Scancode key;
    bool paused;
  };
  for (Step s : {Step{SDL_SCANCODE_P, true}, Step{SDL_SCANCODE_SPACE, false},
                 Step{SDL_SCANCODE_PAUSE, true}, Step{SDL_SCANCODE_PERIOD, false}}) {
    Down(s.key);
    Text(s.key == SDL_SCANCODE_PERIOD ? "." : s.key == SDL_SCANCODE_SPACE ? " " : "p");
    window_.PumpEvents(con_);
    EXPECT_EQ(window_.Replay().Paused(), s.paused) << SDL_GetScancodeName(s.key);
  }
  EXPECT_EQ(Typed(), "");
  Down(SDL_SCANCODE_RIGHT);
  window_.PumpEvents(con_);
  ASSERT_TRUE(window_.Replay().Jump());
  EXPECT_EQ(window_.Replay().Jump()->value, ReplayControl::kJump);
  Down(SDL_SCANCODE_ESCAPE);
  window_.PumpEvents(con_);
  EXPECT_FALSE(con_.Stopped()) << "Esc leaves only an ended replay";
  window_.Replay().Ended(false, 12);
  SDL_Delay(20);  // the next frame is due
  Pass();
  EXPECT_STREQ(SDL_GetWindowTitle(window_.Window()), "ZORBLING - replay: differs at line 12");
  Down(SDL_SCANCODE_ESCAPE);
  window_.PumpEvents(con_);
  EXPECT_TRUE(con_.Stopped());
  EXPECT_TRUE(window_.QuitAsked());
}

// What is remembered at the end is where the player left the window.
TEST_F(WindowTest, ThePlaceToRememberIsWhereThePlayerLeftTheWindow) {
  SDL_SetWindowSize(window_.Window(), 900, 700);
  SDL_SetWindowPosition(window_.Window(), 40, 30);
  window_.PumpEvents(con_);
  EXPECT_EQ(window_.Place(), (WindowPlace{40, 30, 900, 700, false}));
  Down(SDL_SCANCODE_F11);
  window_.PumpEvents(con_);
  EXPECT_EQ(window_.Place(), (WindowPlace{40, 30, 900, 700, true}));
}

// The keyboard is the game's while a game runs and the desktop's otherwise; the pointer is
// hidden while the game has the keyboard and in fullscreen, shown while paused and while the
// window is without the focus.
TEST_F(WindowTest, TheKeyboardIsTakenAndThePointerHiddenDuringAGameAndGivenBackAroundIt) {
  enum class Step { Pass, Poll, PKey, PauseKey, FocusLost, FocusGained, Minimised, F11, Replay };
  struct Case {
    Step step;
    const char* what;
    bool taken;
    bool paused;
    bool hidden;
  };
  const Case cases[] = {
      {Step::Poll, "the front end", false, false, false},
      {Step::PKey, "P in the front end types", false, false, false},
      {Step::Pass, "a game starts", true, false, true},
      {Step::PKey, "P pauses", false, true, false},
      {Step::PKey, "P plays on", true, false, true},
      {Step::PauseKey, "Pause pauses", false, true, false},
      {Step::PauseKey, "Pause plays on", true, false, true},
      {Step::FocusLost, "the focus goes elsewhere", false, true, false},
      {Step::FocusGained, "the focus comes back, still paused", false, true, false},
      {Step::PKey, "P plays on after it", true, false, true},
      {Step::Minimised, "the window is minimised", false, true, false},
      {Step::PauseKey, "Pause plays on after it", true, false, true},
      {Step::F11, "fullscreen in a game", true, false, true},
      {Step::PKey, "paused in fullscreen", false, true, false},
      {Step::PKey, "plays on in fullscreen", true, false, true},
      {Step::Poll, "the game is over, in fullscreen", false, false, true},
      {Step::FocusLost, "the focus goes, in fullscreen", false, false, false},
      {Step::FocusGained, "the focus comes back, in fullscreen", false, false, true},
      {Step::F11, "out of fullscreen, outside a game", false, false, false},
      {Step::FocusLost, "the focus goes, outside a game", false, false, false},
      {Step::FocusGained, "the focus comes back, outside a game", false, false, false},
      {Step::Replay, "a game in a replay", false, false, false},
  };
  auto key = [this](SDL_Scancode sc) {
    window_.HandleEvent(con_, KeyEvent(SDL_KEYDOWN, sc));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", sc == SDL_SCANCODE_P ? "p" : "");
    if (sc == SDL_SCANCODE_P) window_.HandleEvent(con_, text);
    window_.HandleEvent(con_, KeyEvent(SDL_KEYUP, sc));
  };
  auto windowEvent = [this](SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    window_.HandleEvent(con_, e);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    switch (c.step) {
      case Step::Pass:
        Pass();
        break;
      case Step::Poll:
        con_.PollKey();
        break;
      case Step::PKey:
        key(SDL_SCANCODE_P);
        break;
      case Step::PauseKey:
        key(SDL_SCANCODE_PAUSE);
        break;
      case Step::FocusLost:
        windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        break;
      case Step::FocusGained:
        windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        break;
      case Step::F11:
        key(SDL_SCANCODE_F11);
        break;
      case Step::Minimised:
        windowEvent(SDL_WINDOWEVENT_MINIMIZED);
        break;
      case Step::Replay:
        window_.SetKeysOnlyQuit(true);
        Pass();
        break;
    }
    EXPECT_EQ(window_.KeyboardTaken(), c.taken);
    EXPECT_EQ((SDL_GetWindowFlags(window_.Window()) & SDL_WINDOW_KEYBOARD_GRABBED) != 0, c.taken);
    EXPECT_EQ(window_.Paused(), c.paused);
    EXPECT_EQ(window_.PointerHidden(), c.hidden);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), c.hidden ? SDL_DISABLE : SDL_ENABLE);
    // Only the P of the front end is typed.
    EXPECT_EQ(Typed(), c.step == Step::PKey && !c.taken && !c.paused ? "p" : "");
  }
}

// Pauses and plays on from inside the wait: after a number of paused frames it records what
// the window showed and presses P again. The loop runs on a clock of its own, which moves only
// when the loop waits (to the moment it waits for): a machine busy with other work can stall
// the test anywhere without showing up as lag the pacer would then make up.
class PausingWindow : public WindowBackend {
 public:
  using WindowBackend::WindowBackend;
  int pausedWaits = 0;
  int resumeAfter = 4;
  Image frameWhilePaused;
  PageBytes pageWhilePaused{};
  bool takenWhilePaused = true;
  Clock::time_point Now() const { return now_; }

 protected:
  void WaitUntil(Console& con, Clock::time_point t) override {
    if (Paused() && ++pausedWaits == resumeAfter) {
      frameWhilePaused = ReadFrame();
      pageWhilePaused = con.Screen().Bytes();
      takenWhilePaused = KeyboardTaken();
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.keysym.scancode = SDL_SCANCODE_P;
      SDL_PushEvent(&e);
    }
    now_ = std::max(now_, t);
  }
  Clock::time_point RealNow() const override { return now_; }
  // A frame presented is taken by the display at once, on this clock.
  std::optional<Clock::time_point> PresentFrame(Console& con) override {
    if (!WindowBackend::PresentFrame(con)) return std::nullopt;
    return now_;
  }

 private:
  Clock::time_point now_ = Clock::now();
};

TEST(WindowPause, TheClockStandsStillWhilePausedAndGoesOnFromWhereItStopped) {
  test::UseHeadlessSdl();
  struct HoldingSink : ToneSink {
    std::vector<bool> holds;
    void Play(const Speaker::Result&) override {}
    void Hold(bool on) override { holds.push_back(on); }
  } sink;
  PausingWindow w(&sink);
  std::string why;
  ASSERT_TRUE(w.Open(WindowOptions{}, why)) << why;
  Console con(w);  // the real costs: the window's clock follows the virtual clock
  test::DrawFixture(con);
  con.PutAttr(CellOffset(25, 40), 0x0C);  // steady, so that only the pause changes the picture
  con.BeginPass();
  ASSERT_TRUE(w.Present(con, true));
  Image before = w.ReadFrame();

  SDL_Event p{};
  p.type = SDL_KEYDOWN;
  p.key.keysym.scancode = SDL_SCANCODE_P;
  SDL_PushEvent(&p);
  VirtualNs v0 = con.Now();
  auto t0 = w.Now();
  con.BeginPass();  // P arrives inside this pass's wait; the pass goes on once P plays on
  auto held = w.Now() - t0;
  VirtualNs pausedPass = con.Now() - v0;
  EXPECT_GE(w.pausedWaits, w.resumeAfter);
  EXPECT_FALSE(w.Paused());
  EXPECT_GE(held, 3 * w.FramePeriod());
  EXPECT_FALSE(w.takenWhilePaused);
  EXPECT_EQ(sink.holds, (std::vector<bool>{true, false}));  // silent while paused

  // The pass that was paused cost the clock what any pass costs.
  VirtualNs v1 = con.Now();
  con.BeginPass();
  EXPECT_EQ(pausedPass, con.Now() - v1);

  // Real time goes on from where the clock stopped: the passes after the pause keep their
  // pace instead of racing through the time the pause took.
  VirtualNs v2 = con.Now();
  auto t2 = w.Now();
  for (int i = 0; i < 6; ++i) con.BeginPass();
  auto sixPasses = w.Now() - t2;
  EXPECT_GE(sixPasses,
            std::chrono::nanoseconds(con.Now() - v2) - Pacer::kLead - std::chrono::milliseconds(1));

  // The notice covered the status row of the picture only; the page itself was untouched.
  EXPECT_EQ(w.pageWhilePaused, con.Screen().Bytes());
  ASSERT_EQ(w.frameWhilePaused.width, before.width);
  Rect box = FourByThreeIn(before.width, before.height);
  int statusRowEnd = box.y + (16 * box.h + kPictureHeight - 1) / kPictureHeight;
  int inRow = 0, below = 0;
  for (int y = 0; y < before.height; ++y)
    for (int x = 0; x < before.width; ++x)
      if (w.frameWhilePaused.At(x, y) != before.At(x, y)) ++(y < statusRowEnd ? inRow : below);
  EXPECT_GT(inRow, 0);
  EXPECT_EQ(below, 0);
  EXPECT_EQ(w.ReadFrame().pixels, before.pixels);  // and is gone once the game goes on
  SDL_Quit();
}

}  // namespace
}  // namespace zorb
