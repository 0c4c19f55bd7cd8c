// Game controllers in the window, played with SDL's virtual joystick: a controller attached in
// this process, opened by the window like any other, whose buttons and axes the tests set.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "console/Recorder.h"
#include "frontend/FrontEnd.h"
#include "game/StateReport.h"
#include "platform/sdl/Window.h"
#include "tests/FrontEndTestSupport.h"
#include "tests/platform/sdl/SdlTestSupport.h"

namespace zorb {
namespace {

using namespace std::literals;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A virtual controller with every button and axis of SDL's game controller, in SDL's order.
class VirtualPad {
 public:
  VirtualPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    if (index_ >= 0) joy_ = SDL_JoystickOpen(index_);
  }
  ~VirtualPad() { Unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool Ok() const { return joy_ != nullptr; }
  SDL_JoystickID Id() const { return SDL_JoystickInstanceID(joy_); }
  void Button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joy_, b, down ? SDL_PRESSED : SDL_RELEASED);
  }
  void Axis(SDL_GameControllerAxis a, int value) {
    SDL_JoystickSetVirtualAxis(joy_, a, static_cast<Sint16>(value));
  }
  // A trigger's joystick axis runs from -32768 (let go) to 32767; SDL's game controller
  // reports it from 0 to 32767.
  void Trigger(SDL_GameControllerAxis a, bool pulled) { Axis(a, pulled ? 32767 : -32768); }
  void Unplug() {
    if (!joy_) return;
    SDL_JoystickID id = SDL_JoystickInstanceID(joy_);
    SDL_JoystickClose(joy_);
    joy_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  }

 private:
  int index_ = -1;
  SDL_Joystick* joy_ = nullptr;
};

class GamepadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseHeadlessSdl();
    // The dummy video driver never gives its window the keyboard focus, without which SDL
    // passes no controller's presses on.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    std::string why;
    ASSERT_TRUE(window_.Open(WindowOptions{}, why)) << why;
    ASSERT_TRUE(window_.Gamepads().Started());
    pad_.emplace();
    ASSERT_TRUE(pad_->Ok()) << SDL_GetError();
    window_.PumpEvents(con_);
    ASSERT_EQ(window_.Gamepads().Connected(), 1);
  }
  void TearDown() override {
    pad_.reset();
    SDL_Quit();
  }

  // The front end polls (and finds nothing): from now on the controller's presses type.
  void Poll() { ASSERT_TRUE(con_.PollKey().Empty()); }
  void Pump() { window_.PumpEvents(con_); }
  // One game pass: it samples the keys the events left.
  void Pass() { con_.BeginPass(); }
  std::string Typed() {
    std::string s;
    for (Key k = con_.Keys().Pop(); !k.Empty(); k = con_.Keys().Pop()) s += k.Text();
    return s;
  }

  WindowBackend window_;
  Console con_{window_, test::Instant()};
  std::optional<VirtualPad> pad_;
};

TEST_F(GamepadTest, EachControlSetsTheStateBytesItsKeyWouldAndTypesItsKey) {
  struct Case {
    const char* name;
    std::function<void(VirtualPad&, bool)> press;
    int shift;               // ShiftState while held, toggles apart
    int locks;               // LockKeysDown while held
    std::string_view typed;  // at the front end
  };
  auto button = [](SDL_GameControllerButton b) {
    return [b](VirtualPad& p, bool down) { p.Button(b, down); };
  };
  auto axis = [](SDL_GameControllerAxis a, int value) {
    return [a, value](VirtualPad& p, bool down) { p.Axis(a, down ? value : 0); };
  };
  const Case cases[] = {
      {"d-pad left", button(SDL_CONTROLLER_BUTTON_DPAD_LEFT), 0, 32, ""sv},
      {"d-pad right", button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), 0, 16, ""sv},
      {"d-pad up", button(SDL_CONTROLLER_BUTTON_DPAD_UP), 2, 0, ""sv},
      {"d-pad down", button(SDL_CONTROLLER_BUTTON_DPAD_DOWN), 8, 0, ""sv},
      {"stick left", axis(SDL_CONTROLLER_AXIS_LEFTX, -32768), 0, 32, ""sv},
      {"stick right", axis(SDL_CONTROLLER_AXIS_LEFTX, 32767), 0, 16, ""sv},
      {"stick up", axis(SDL_CONTROLLER_AXIS_LEFTY, -32768), 2, 0, ""sv},
      {"stick down", axis(SDL_CONTROLLER_AXIS_LEFTY, 32767), 8, 0, ""sv},
      {"A (south)", button(SDL_CONTROLLER_BUTTON_A), 0, 64, "Y"sv},
      {"X (west)", button(SDL_CONTROLLER_BUTTON_X), 0, 64, ""sv},
      {"right trigger",
       [](VirtualPad& p, bool down) { p.Trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, down); }, 0, 64,
       ""sv},
      {"B (east)", button(SDL_CONTROLLER_BUTTON_B), 0, 0, "N"sv},
      {"Start", button(SDL_CONTROLLER_BUTTON_START), 0, 0, " "sv},
      {"Back", button(SDL_CONTROLLER_BUTTON_BACK), 0, 0, "I"sv},
      {"Y (north)", button(SDL_CONTROLLER_BUTTON_Y), 0, 0, ""sv},
      {"left trigger",
       [](VirtualPad& p, bool down) { p.Trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, down); }, 0, 0,
       ""sv},
      {"left shoulder", button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), 0, 0, ""sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    con_.SetShiftState(80);
    // In a game: held, nothing typed.
    Pass();
    c.press(*pad_, true);
    Pass();
    EXPECT_EQ(con_.ShiftState(), 80 | c.shift);
    EXPECT_EQ(con_.LockKeysDown(), c.locks);
    c.press(*pad_, false);
    Pass();
    EXPECT_EQ(con_.ShiftState(), 80);
    EXPECT_EQ(con_.LockKeysDown(), 0);
    EXPECT_EQ(Typed(), "");
    // At the front end: typed once, when pressed.
    Poll();
    c.press(*pad_, true);
    Pump();
    Pump();
    c.press(*pad_, false);
    Pump();
    EXPECT_EQ(Typed(), c.typed);
  }
}

TEST_F(GamepadTest, TheStickCountsBeyondItsDeadZoneAndPointsEightWays) {
  struct Case {
    int x, y;
    int shift;  // 2 up, 8 down
    int locks;  // 32 left, 16 right
  };
  const Case cases[] = {
      {0, 0, 0, 0},          {10000, 0, 0, 0},       {-7000, -7000, 0, 0},
      {14000, 0, 0, 16},     {-20000, 20000, 8, 32}, {20000, -20000, 2, 16},
      {30000, 10000, 0, 16}, {-10000, -30000, 2, 0}, {-30000, 30000, 8, 32},
  };
  for (const Case& c : cases) {
    pad_->Axis(SDL_CONTROLLER_AXIS_LEFTX, c.x);
    pad_->Axis(SDL_CONTROLLER_AXIS_LEFTY, c.y);
    Pass();
    EXPECT_EQ(con_.ShiftState() & 0x0F, c.shift) << c.x << "," << c.y;
    EXPECT_EQ(con_.LockKeysDown(), c.locks) << c.x << "," << c.y;
    pad_->Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad_->Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    Pass();
  }
}

TEST_F(GamepadTest, UnpluggingAControllerReleasesWhatItHeldAndAnotherPlaysOn) {
  Pass();
  pad_->Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  pad_->Button(SDL_CONTROLLER_BUTTON_A, true);
  Pass();
  EXPECT_EQ(con_.LockKeysDown(), 32 | 64);

  VirtualPad second;  // plugged in while playing
  ASSERT_TRUE(second.Ok()) << SDL_GetError();
  second.Button(SDL_CONTROLLER_BUTTON_X, true);
  second.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  Pass();
  EXPECT_EQ(window_.Gamepads().Connected(), 2);
  EXPECT_EQ(con_.LockKeysDown(), 32 | 64);
  EXPECT_EQ(con_.ShiftState() & 0x0F, 2);

  pad_->Unplug();
  Pass();
  EXPECT_EQ(window_.Gamepads().Connected(), 1);
  EXPECT_EQ(con_.LockKeysDown(), 64);  // the second one still fires
  EXPECT_EQ(con_.ShiftState() & 0x0F, 2);
  second.Unplug();
  Pass();
  EXPECT_EQ(window_.Gamepads().Connected(), 0);
  EXPECT_EQ(con_.LockKeysDown(), 0);
  EXPECT_EQ(con_.ShiftState() & 0x0F, 0);
  EXPECT_EQ(Typed(), "");
}

TEST_F(GamepadTest, LosingFocusLetsGoOfTheControllers) {
  pad_->Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  Pass();
  EXPECT_EQ(con_.LockKeysDown(), 16);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
  Pass();
  EXPECT_EQ(con_.LockKeysDown(), 0);
}

TEST_F(GamepadTest, InAReplayTheControllersDoNothing) {
  window_.SetKeysOnlyQuit(true);
  pad_->Button(SDL_CONTROLLER_BUTTON_START, true);
  pad_->Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  Poll();
  Pump();
  EXPECT_EQ(Typed(), "");
  EXPECT_EQ(window_.Gamepads().Mapping().InputsOf(pad_->Id()), 0);
}

TEST(Gamepad, AControllerConnectedBeforeTheWindowOpensIsTakenUpAsItIs) {
  test::UseHeadlessSdl();
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  {
    VirtualPad pad;
    ASSERT_TRUE(pad.Ok()) << SDL_GetError();
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    pad.Button(SDL_CONTROLLER_BUTTON_START, true);
    SDL_JoystickUpdate();
    WindowBackend window;
    std::string why;
    ASSERT_TRUE(window.Open(WindowOptions{}, why)) << why;
    Console con(window, test::Instant());
    window.PumpEvents(con);
    EXPECT_EQ(window.Gamepads().Connected(), 1);
    con.BeginPass();
    EXPECT_EQ(con.LockKeysDown(), 64);      // A held as it connected fires at once ...
    EXPECT_TRUE(con.Keys().Pop().Empty());  // ... but neither it nor Start has typed
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    con.BeginPass();
    EXPECT_EQ(con.LockKeysDown(), 0);
  }
  SDL_Quit();
}

// The program itself in the window, played by a controller alone. At every poll and pass the
// player looks at the page and works the controller; a button pressed is let go once the window
// has seen it.
class PlayedWindow : public WindowBackend {
 public:
  std::function<void(Console&)> look;
  void PassStarting(Console& con) override {
    if (look) look(con);
    WindowBackend::PassStarting(con);
  }
  void PollStarting(Console& con) override {
    if (look) look(con);
    WindowBackend::PollStarting(con);
  }
  std::string TimeOfDay() override { return "12:00:17"; }
};

struct Player {
  PlayedWindow& window;
  VirtualPad& pad;
  // The button being tapped, and whether it is let go already.
  std::optional<PadInput> tapping;
  std::function<void(bool)> press;
  bool letGo = false;

  PadInputs Seen() const { return window.Gamepads().Mapping().InputsOf(pad.Id()); }
  bool Busy() const { return tapping.has_value(); }
  // Presses a control now and lets go of it once the window has seen it.
  void Tap(PadInput input, std::function<void(bool)> control) {
    tapping = input;
    press = std::move(control);
    letGo = false;
    press(true);
  }
  void Step() {
    if (!tapping) return;
    bool seen = Seen() & InputBit(*tapping);
    if (!letGo && seen) {
      press(false);
      letGo = true;
    } else if (letGo && !seen) {
      tapping.reset();
    }
  }
  std::function<void(bool)> Button(SDL_GameControllerButton b) {
    return [this, b](bool down) { pad.Button(b, down); };
  }
};

bool TitleBoardShown(const Console& con) {
  return test::RowText(con, 25, 8, 33) == "Press 'I' For Instructions";
}
bool Shows(const Console& con, int row, const std::string& text) {
  return test::RowText(con, row, 1, 40).find(text) != std::string::npos;
}

class GamepadProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseHeadlessSdl();
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    std::string why;
    ASSERT_TRUE(window_.Open(WindowOptions{}, why)) << why;
    pad_.emplace();
    ASSERT_TRUE(pad_->Ok()) << SDL_GetError();
    ASSERT_NE(record_, nullptr);
    window_.PumpEvents(con_);
    ASSERT_EQ(window_.Gamepads().Connected(), 1);
    player_.emplace(Player{window_, *pad_, {}, {}, false});
  }
  void TearDown() override {
    player_.reset();
    pad_.reset();
    SDL_Quit();
    if (record_) std::fclose(record_);
    std::remove(recordPath_.c_str());
  }

  PlayedWindow window_;
  // The run is recorded as it goes, as --record does.
  std::string recordPath_ =
      ::testing::TempDir() + "zorbling-pad-" + std::to_string(getpid()) + ".zs";
  std::FILE* record_ = std::fopen(recordPath_.c_str(), "w");
  Recorder recorder_{window_, record_, [this] { return StateJson(game_); }};
  Console con_{recorder_, test::Instant()};
  Game game_{con_};
  FrontEnd g_{game_};
  std::optional<VirtualPad> pad_;
  std::optional<Player> player_;
};

TEST_F(GamepadProgramTest, StartOnTheTitleBoardStartsTheOptions) {
  Player& p = *player_;
  int taps = 0;
  window_.look = [&](Console& con) {
    p.Step();
    if (p.Busy()) return;
    if (Shows(con, 23, "Sound (Y/N)?")) {
      con.Stop(0);
    } else if (taps == 0 || (taps == 1 && TitleBoardShown(con))) {
      // Any button leads on from the notice; Start on the title board plays.
      p.Tap(PadInput::Start, p.Button(SDL_CONTROLLER_BUTTON_START));
      ++taps;
    } else if (con.Polls() > 2'000'000) {
      ADD_FAILURE() << "the options never came";
      con.Stop(0);
    }
  };
  RunScreens(g_, StartUp(g_));
  EXPECT_EQ(taps, 2);
  EXPECT_TRUE(Shows(con_, 23, "Sound (Y/N)?"));
  EXPECT_EQ(con_.Passes(), 0);
}

TEST_F(GamepadProgramTest, AWholeGameFromTitleBoardToTitleBoard) {
  Player& p = *player_;
  auto stick = [&](SDL_GameControllerAxis a, int value) {
    return [this, a, value](bool down) { pad_->Axis(a, down ? value : 0); };
  };
  // The initials: up twice (B), on; the stick down (Z), on; up (A); Start ends the entry.
  const std::vector<std::pair<PadInput, std::function<void(bool)>>> initials = {
      {PadInput::Up, p.Button(SDL_CONTROLLER_BUTTON_DPAD_UP)},
      {PadInput::Up, p.Button(SDL_CONTROLLER_BUTTON_DPAD_UP)},
      {PadInput::South, p.Button(SDL_CONTROLLER_BUTTON_A)},
      {PadInput::Down, stick(SDL_CONTROLLER_AXIS_LEFTY, 32767)},
      {PadInput::South, p.Button(SDL_CONTROLLER_BUTTON_A)},
      {PadInput::Up, p.Button(SDL_CONTROLLER_BUTTON_DPAD_UP)},
      {PadInput::Start, p.Button(SDL_CONTROLLER_BUTTON_START)},
  };
  enum Stage { Notice, Title, Sound, Fire, Playing, Initials, NextTitle };
  Stage stage = Notice;
  std::size_t initial = 0;
  std::int64_t firstPass = -1, lastPass = -1;
  int blasterAt0 = 0, blasterAt120 = 0, blasterAt240 = 0;
  window_.look = [&](Console& con) {
    p.Step();
    if (con.Passes() > 400'000 || con.Polls() > 2'000'000) {
      ADD_FAILURE() << "stuck at stage " << stage;
      con.Stop(0);
      return;
    }
    if (p.Busy()) return;
    switch (stage) {
      case Notice:
        p.Tap(PadInput::Start, p.Button(SDL_CONTROLLER_BUTTON_START));
        stage = Title;
        break;
      case Title:
        if (TitleBoardShown(con)) {
          p.Tap(PadInput::Start, p.Button(SDL_CONTROLLER_BUTTON_START));
          stage = Sound;
        }
        break;
      case Sound:  // B answers N
        if (Shows(con, 23, "Sound (Y/N)?")) {
          p.Tap(PadInput::East, p.Button(SDL_CONTROLLER_BUTTON_B));
          stage = Fire;
        }
        break;
      case Fire:  // A answers Y
        if (Shows(con, 23, "Continuous Fire")) {
          p.Tap(PadInput::South, p.Button(SDL_CONTROLLER_BUTTON_A));
          stage = Playing;
        }
        break;
      case Playing: {
        // Right on the stick with the trigger pulled, then left on the d-pad firing with X;
        // then the blaster stands still until the crawler has taken all three.
        if (con.Passes() == 0) break;
        if (firstPass < 0) firstPass = con.Passes();
        std::int64_t n = con.Passes() - firstPass;
        pad_->Axis(SDL_CONTROLLER_AXIS_LEFTX, n < 120 ? 32767 : 0);
        pad_->Trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, n < 120);
        pad_->Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, n >= 120 && n < 240);
        pad_->Button(SDL_CONTROLLER_BUTTON_X, n >= 120 && n < 240);
        if (n == 0) blasterAt0 = g_.s.BlasterPos;
        if (n == 120) blasterAt120 = g_.s.BlasterPos;
        if (n == 240) blasterAt240 = g_.s.BlasterPos;
        if (con.TextEntry() > 0) {
          lastPass = con.Passes();
          stage = Initials;
        }
        break;
      }
      case Initials:
        if (initial < initials.size()) {
          p.Tap(initials[initial].first, initials[initial].second);
          ++initial;
        } else if (con.TextEntry() == 0) {
          stage = NextTitle;
        }
        break;
      case NextTitle:
        if (TitleBoardShown(con)) con.Stop(0);
        break;
    }
  };
  RunScreens(g_, StartUp(g_));
  ASSERT_EQ(stage, NextTitle);
  EXPECT_EQ(con_.ExitStatus(), 0);
  EXPECT_EQ(g_.s.SoundOn, 0);
  EXPECT_EQ(g_.s.ContinuousFire, 1);
  // The blaster went right, then left, and the shots scored.
  EXPECT_GT(blasterAt120, blasterAt0);
  EXPECT_LT(blasterAt240, blasterAt120);
  EXPECT_EQ(g_.s.BlastersLeft, 0);
  EXPECT_GT(g_.s.Score, 0);
  EXPECT_EQ(con_.Passes(), lastPass);  // no pass after the game
  // The new entry heads the table, on the board that the next title board shows.
  EXPECT_EQ(g_.fe.HighScores[1].Initials, "BZA");
  EXPECT_EQ(g_.fe.HighScores[1].ScoreText, ScoreTextOf(g_.s.Score));
  EXPECT_EQ(test::RowText(con_, 4, 29, 39), "BZA" + ScoreTextOf(g_.s.Score));

  // What the controller did was recorded as the keys it stands for: the recording replays
  // headless to the same end, which its closing expect lines check.
  recorder_.Finish(con_);
  std::fflush(record_);
  std::string recording = Slurp(recordPath_);
  EXPECT_NE(recording.find("hold scrolllock capslock"), std::string::npos);
  EXPECT_NE(recording.find("type \"\\b\""), std::string::npos);
  std::string replay =
      std::string(ZORBLING_PROGRAM) + " --headless --script " + recordPath_ + " > /dev/null 2>&1";
  int status = std::system(replay.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << recording;
}

}  // namespace
}  // namespace zorb
