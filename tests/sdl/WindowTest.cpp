/*
 * Feeds made-up SDL events to an SDL window backend and checks what the console bound to it
 * reports, then checks the pixels the backend draws. Key tests queue events, let a game pass or
 * PumpEvents take them in, and only then read the shift state, lock keys or typed keys. Picture
 * tests fill the console's page, present it and read the frame back from the renderer. The event
 * queue belongs to SDL and not to one window, so a test has to take in what it pushed before it
 * checks the outcome.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "console/media/Png.h"
#include "console/sdl/Window.h"
#include "tests/sdl/SdlTestSupport.h"

namespace zorb {
namespace {

using namespace std::literals;

// con_ is constructed from window_, so window_ has to stay declared before it.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before Open, since SDL settles on a video driver when its video part starts.
    test::UseHeadlessSdl();
    std::string why;
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a window that
    // did not open.
    ASSERT_TRUE(window_.Open(WindowOptions{}, why)) << why;
  }
  // gtest calls this before it destroys the fixture, so window_'s destructor runs with SDL already
  // shut down.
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
    // The key symbol is looked up from the scancode in SDL's current layout, so both fields name
    // the same key.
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
    // SDL's text field is a fixed 32 bytes: longer input is cut after 31, possibly in the middle
    // of a UTF-8 character, so tests keep each piece short.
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
  // Pops until an empty key comes back, which drains the queue: a second call returns only what
  // was typed since. Keys such as the arrows add two bytes, a NUL and a code, so results must be
  // compared with their length.
  std::string Typed() {
    std::string s;
    for (Key k = con_.Keys().Pop(); !k.Empty(); k = con_.Keys().Pop()) s += k.Text();
    return s;
  }

  WindowBackend window_;
  Console con_{window_, test::Instant()};
};

TEST_F(WindowTest, OpensAtTheScaleAskedForWithOrWithoutVsync) {
  EXPECT_NE(window_.Renderer(), nullptr);
  int w = 0, h = 0;
  SDL_GetWindowSize(window_.Window(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);

  WindowBackend big;
  std::string why;
  // Scale 2 doubles the default 640 x 480 to 1280 x 960.
  ASSERT_TRUE(big.Open(WindowOptions{false, 2, false}, why)) << why;
  EXPECT_FALSE(big.VsyncOn());
  SDL_GetWindowSize(big.Window(), &w, &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 960);
}

TEST_F(WindowTest, HeldKeysSetTheStateBytesAndTypedKeysFillTheQueue) {
  struct Case {
    SDL_Scancode key;
    int shift;   // ShiftState while held, toggles apart
    int locks;   // LockKeysDown while held
    int toggle;  // the ShiftState bit the press flips
    std::string_view typed;
  };
  // Some keys share a bit: Left and Num Lock both hold 32 in the lock byte, but only Num Lock
  // flips a toggle. The sv suffix keeps the leading NUL, so "\0K"sv has two bytes where a plain C
  // string would be empty.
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
    // 80 is 64 + 16, so two toggles start on and two off, and flips are seen both ways: Caps Lock
    // gives 80 ^ 64 = 16, Num Lock 80 ^ 32 = 112. Setting it for each case also undoes the flip of
    // the case before.
    con_.SetShiftState(80);
    Down(c.key);
    Pass();
    EXPECT_EQ(con_.ShiftState() & 0x0F, c.shift);
    EXPECT_EQ(con_.ShiftState() & 0xF0, 80 ^ c.toggle);
    EXPECT_EQ(con_.LockKeysDown(), c.locks);
    EXPECT_EQ(Typed(), typed);
    Up(c.key);
    Pass();
    // On release the low four bits fall back to 0 while the flipped toggle stays.
    EXPECT_EQ(con_.ShiftState(), 80 ^ c.toggle);
    EXPECT_EQ(con_.LockKeysDown(), 0);
  }
}

TEST_F(WindowTest, TextIsTypedInCodePage437AndWhatItLacksIsDropped) {
  Text("aZ 3");
  Text("\xC3\xA9\xE2\x82\xAC\xC3\xB1");  // é (130), € (not in the code page), ñ (164)
  window_.PumpEvents(con_);
  // Seven characters go in and six bytes come out: the euro sign leaves no substitute behind.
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
  // The length is given because the string holds NULs. Down typed twice, once for the press and
  // once for its repeat; Caps Lock types nothing.
  EXPECT_EQ(Typed(), std::string("\0P\0P", 4));
}

TEST_F(WindowTest, ATapBetweenTwoPassesIsSeenByTheNextPassOnly) {
  Down(SDL_SCANCODE_NUMLOCKCLEAR);
  Up(SDL_SCANCODE_NUMLOCKCLEAR);
  // The tap is still waiting in SDL's queue, so this does not wipe out its flip: the pass below
  // takes it in and turns 0 into 32.
  con_.SetShiftState(0);
  Pass();
  EXPECT_EQ(con_.LockKeysDown(), 32);
  EXPECT_EQ(con_.ShiftState(), 32);  // the toggle stays flipped
  Pass();
  EXPECT_EQ(con_.LockKeysDown(), 0);
  EXPECT_EQ(con_.ShiftState(), 32);
}

TEST_F(WindowTest, LosingFocusReleasesEveryHeldKey) {
  Down(SDL_SCANCODE_LALT);
  Down(SDL_SCANCODE_CAPSLOCK);
  Down(SDL_SCANCODE_LEFT);
  Pass();
  EXPECT_EQ(con_.ShiftState() & 0x0F, 8);
  EXPECT_EQ(con_.LockKeysDown(), 64 | 32);
  // No key-up is pushed, so the loss of focus alone has to release the three keys.
  WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  Pass();
  EXPECT_EQ(con_.ShiftState() & 0x0F, 0);
  EXPECT_EQ(con_.LockKeysDown(), 0);
}

TEST_F(WindowTest, CtrlCQuitsWithStatusZero) {
  // Ctrl is carried only in the event's modifier field; no press of a Ctrl key is queued before
  // it.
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
    // Each case gets its own window and console, so the stop caused by the first cannot pass for
    // the second's.
    WindowBackend w;
    std::string why;
    ASSERT_TRUE(w.Open(WindowOptions{}, why)) << why;
    Console con(w, test::Instant());
    SDL_Event e{};
    e.type = c.type;
    e.window.event = c.window;
    Push(e);
    // Asking for a key is enough to notice the closing; no game pass is needed.
    con.PollKey();
    EXPECT_TRUE(con.Stopped()) << c.type;
    EXPECT_EQ(con.ExitStatus(), 0);
  }
}

TEST_F(WindowTest, OnlyAChangedPageIsUploadedAndPresented) {
  test::DrawFixture(con_);
  EXPECT_TRUE(window_.Present(con_, false));
  // Counted after the first frame, so the checks below measure only what later calls add: one
  // upload for the changed attribute, none for the forced redraw, and one present for each.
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

// The frame as the window shows it, read back from the renderer.
Image ReadFrame(SDL_Renderer* r) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(r, &w, &h);
  Image img{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h)};
  EXPECT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, img.pixels.data(), w * 4), 0)
      << SDL_GetError();
  // The top byte is alpha; without it pixels compare directly with 0xRRGGBB values.
  for (auto& p : img.pixels) p &= 0xFFFFFF;
  return img;
}

// The largest difference in any one channel, not their sum: 0x102030 against 0x122B30 differs by
// 2, 11 and 0, which gives 11.
int Distance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8)
    d = std::max(d,
                 std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
  return d;
}

TEST_F(WindowTest, TheWindowShowsTheSamePictureAsTheScreenshot) {
  test::DrawFixture(con_);
  ASSERT_TRUE(window_.Present(con_, true));
  Image frame = ReadFrame(window_.Renderer());
  // Built from the page's bytes alone, independently of the window's renderer.
  Image shot = Screenshot(con_.Screen().Bytes());
  ASSERT_EQ(frame.width, shot.width);
  ASSERT_EQ(frame.height, shot.height);
  // The renderer's linear filter rounds its own way: pixels may differ a little where rows
  // blend, never by a colour.
  int worst = 0, differ = 0;
  for (std::size_t i = 0; i < shot.pixels.size(); ++i) {
    int d = Distance(frame.pixels[i], shot.pixels[i]);
    worst = std::max(worst, d);
    differ += d > 0;
  }
  EXPECT_LE(worst, 24);
  // Of the 307200 pixels of a 640 x 480 picture, fewer than 6144 may differ at all.
  EXPECT_LT(differ, static_cast<int>(shot.pixels.size() / 50));
}

TEST_F(WindowTest, AWideWindowIsLetterboxedInBlack) {
  test::DrawFixture(con_);
  con_.SetColour(0, 1);
  con_.ClearScreen();  // all blue
  SDL_SetWindowSize(window_.Window(), 1000, 480);
  // Lets the backend take in the events of the new size before it draws.
  window_.PumpEvents(con_);
  ASSERT_TRUE(window_.Present(con_, true));
  Image frame = ReadFrame(window_.Renderer());
  ASSERT_EQ(frame.width, 1000);
  // At 480 high a 4:3 picture is 640 wide, leaving (1000 - 640) / 2 = 180 columns on each side.
  // Columns 179 and 820 are therefore black, 180 and 819 blue.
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
  // The attribute's top bit blinks, the next three bits are the background and the low four the
  // foreground: 0xCE is blink, background 4, foreground 14.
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
    // Times are handed to Present instead of waited for. Wherever t falls within a phase, one half
    // later is the other phase and two halves later the first again.
    auto t = WindowBackend::Clock::now();
    Image frames[3];
    for (int phase = 0; phase < 3; ++phase) {
      ASSERT_TRUE(window_.Present(con_, true, t + phase * half));
      frames[phase] = ReadFrame(window_.Renderer());
    }
    // inCell reaches two pixels past the cell on every side, so blending at its edges counts as
    // inside.
    int inside = 0, outside = 0;
    for (int y = 0; y < frames[0].height; ++y)
      for (int x = 0; x < frames[0].width; ++x)
        if (frames[0].At(x, y) != frames[1].At(x, y)) ++(inCell(x, y) ? inside : outside);
    EXPECT_EQ(inside > 0, c.changes);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(frames[0].pixels, frames[2].pixels);  // the phase after next looks as the first
  }
}

TEST_F(WindowTest, F12SavesTheScreenshotAndTypesNothing) {
  // The process id keeps runs going on at the same time out of each other's folder.
  std::string folder = ::testing::TempDir() + "zorbling-f12-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  window_.SetScreenshotFolder(folder);
  test::DrawFixture(con_);
  Down(SDL_SCANCODE_F12);
  Down(SDL_SCANCODE_F11);
  Down(SDL_SCANCODE_F11);
  // The file is written while events are pumped. Nothing has been presented in this test, so the
  // picture cannot depend on a drawn frame.
  window_.PumpEvents(con_);
  EXPECT_EQ(Typed(), "");
  ASSERT_FALSE(window_.LastScreenshot().empty());
  Image saved;
  std::string why;
  ASSERT_TRUE(ReadPng(window_.LastScreenshot(), saved, why)) << why;
  EXPECT_EQ(saved.pixels, Screenshot(con_.Screen().Bytes()).pixels);
}

}  // namespace
}  // namespace zorb
