// The program in the terminals players meet, on a pseudo-terminal: the pause, tmux's pane one
// row short, kitty's reports over a laggy link, a slow serial link and a locale without UTF-8.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/terminal/Renderer.h"
#include "tests/platform/terminal/PtySession.h"

namespace zorb {
namespace test {
// A kind of terminal as a case's parameter is named.
void PrintTo(Session::Terminal kind, std::ostream* os) { *os << Name(kind); }
}  // namespace test

namespace {

using namespace std::chrono_literals;
using test::Clock;
using test::Name;
using test::Session;

// The first row of the page in an 80 x 25 terminal, one glyph per cell.
std::u32string StatusRow(const Session& s) { return s.PageCells().substr(0, 40); }

bool ShowsPause(const Session& s) {
  return StatusRow(s).find(U"PAUSED - P or Pause plays on") != std::u32string::npos;
}

// A file name in the test's temporary folder, removed with the object. Test runs of other build
// folders may share the folder: a name of its own holds the process's id.
struct TempFile {
  explicit TempFile(const std::string& name) : path(::testing::TempDir() + name), name_(name) {
    std::filesystem::remove(path);
    for (const std::string& t : Temporaries()) std::filesystem::remove(t);  // of a run cut short
  }
  ~TempFile() { std::filesystem::remove(path); }
  std::string Text() const { return TextOf(path); }
  // What the program has written so far: the program writes its files beside the target, as
  // .NAME.XXXXXX, and renames that over the target once it is done.
  std::string Written() const {
    if (std::filesystem::exists(path)) return Text();
    std::vector<std::string> temporaries = Temporaries();
    return temporaries.size() == 1 ? TextOf(temporaries[0]) : std::string();
  }
  std::string path;

 private:
  static std::string TextOf(const std::string& file) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    const std::string prefix = "." + name_ + ".";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(::testing::TempDir(), ec)) {
      std::string file = e.path().filename().string();
      if (file.size() == prefix.size() + 6 && file.rfind(prefix, 0) == 0)
        found.push_back(e.path().string());
    }
    return found;
  }
  std::string name_;
};

// The title board has been wiped in all the way to its left edge: its attract cycle, which
// polls the keys, is under way.
bool TitleBoardBuilt(const Session& s) {
  const std::u32string edge = U"\u250c" + std::u32string(19, U'\u2502') + U"\u251c" +
                              std::u32string(3, U'\u2502') + U"\u2514";
  const std::u32string cells = s.PageCells();
  std::u32string column;
  for (int row = 0; row < 25; ++row) column += cells[static_cast<std::size_t>(row) * 40];
  return column == edge;
}

// A test in each kind of terminal, each its own case, so that they run side by side.
class EachTerminal : public ::testing::TestWithParam<Session::Terminal> {};
INSTANTIATE_TEST_SUITE_P(PtyTerminals, EachTerminal,
                         ::testing::Values(Session::Terminal::Kitty, Session::Terminal::Legacy),
                         [](const auto& p) { return Name(p.param); });

// The arguments of a game at four times the normal pace, for the tests that look only at what
// the game does and not at how fast: the board is built in a quarter of the time, and a wait
// of real time sees four times as many passes.
const std::vector<std::string> kQuickGame = {"--terminal", "--speed", "400"};

// Around a game P is a typed key as before: the recording has it where the title board polled
// it.
TEST_P(EachTerminal, AroundAGamePIsTyped) {
  const Session::Terminal kind = GetParam();
  TempFile recording("zorbling-pause-" + Name(kind) + "-" + std::to_string(getpid()) + ".zs");
  Session s(kind, 80, 25, {"--terminal", "--record", recording.path});
  const bool kitty = s.Kitty();
  ASSERT_TRUE(s.PumpUntil([&] { return s.ShowsAPage(); }));
  s.Type(kitty ? "\x1b[120u" : "x");
  ASSERT_TRUE(s.PumpUntil([&] { return TitleBoardBuilt(s); })) << test::Dump(s.PageCells());
  ASSERT_NE(s.Screen().Text(1, 0, 80).find("H I   S C O R E S"), std::string::npos);
  s.Type(kitty ? "\x1b[112;;112u\x1b[112;1:3u" : "p");
  // The recording is written line by line as the run goes: P is typed once a poll has met
  // it there. Only then is the run ended, so that a busy machine cannot end it first.
  auto typed = [&] { return recording.Written().find("type \"p\"") != std::string::npos; };
  ASSERT_TRUE(s.PumpUntil(typed)) << recording.Written().substr(0, 400);
  s.Pump(500ms);
  ASSERT_FALSE(ShowsPause(s)) << "no pause around the game";
  s.Type(kitty ? "\x1b[99;5u" : "\x03");
  ASSERT_TRUE(WIFEXITED(s.Wait()));
  const std::string script = recording.Text();
  EXPECT_NE(script.find("type \"p\""), std::string::npos) << script.substr(0, 400);
}

// During a game P (or, where the protocol reports it, Pause) pauses: the status row says so
// and nothing on the field moves; P plays on.
TEST_P(EachTerminal, POrPausePausesAGameAndPPlaysOn) {
  Session s(GetParam(), 80, 25, kQuickGame);
  const bool kitty = s.Kitty();
  ASSERT_TRUE(s.StartAGame()) << s.Words();
  const std::size_t playFrom = s.Output().size();
  const std::u32string built = s.PageCells();
  ASSERT_TRUE(s.PumpUntil([&] { return s.Differences(built) > 0; })) << "the passes begin";

  // The Pause key where the protocol reports it, P elsewhere.
  s.Type(kitty ? "\x1b[57362u\x1b[57362;1:3u" : "p");
  ASSERT_TRUE(s.PumpUntil([&] { return ShowsPause(s); })) << test::Dump(s.PageCells());
  const std::u32string paused = s.PageCells();
  s.Type(kitty ? "\x1b[1;1C\x1b[1;1:3C" : "\x1b[C");  // a key while paused does nothing
  // Half a second is two seconds of the game's passes. Without key releases a P within 700 ms
  // of the last is a held P's auto-repeat, so the P that plays on comes later than that.
  s.Pump(kitty ? 500ms : 1000ms);
  EXPECT_EQ(s.Differences(paused), 0) << "nothing moves while paused";

  s.Type(kitty ? "\x1b[112;;112u\x1b[112;1:3u" : "p");
  ASSERT_TRUE(s.PumpUntil([&] { return !ShowsPause(s); }));
  EXPECT_NE(StatusRow(s).find(U"ZORBLING"), std::u32string::npos) << "the status row again";
  EXPECT_TRUE(s.PumpUntil([&] { return s.Differences(paused) > 12; })) << "the game goes on";
  // Unless a creature has cost the blaster meanwhile, which says nothing about the keys.
  if (!s.ExplosionSince(playFrom)) {
    EXPECT_EQ(s.BlasterColumn(), 21) << "the key typed while paused was not carried in";
  }

  s.Type(kitty ? "\x1b[99;5u" : "\x03");
  int status = s.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  s.ExpectModesRestored("at the end");
  s.ExpectScreenRestored("at the end");
}

// tmux's status line makes an 80 x 24 window an 80 x 23 pane: inside tmux the message says
// how to get the row back, and the game starts once it is back.
TEST(PtyTerminals, InsideTmuxOneRowShortTheMessageNamesTheFix) {
  for (bool tmux : {true, false}) {
    SCOPED_TRACE(tmux ? "in tmux" : "outside tmux");
    Session s(Session::Terminal::Legacy, 80, 23, {"--terminal"},
              {tmux ? "TMUX=/tmp/tmux-1000/default,4242,0" : "TMUX="});
    const std::string message = Renderer::TooSmallText(80, 23, tmux);
    ASSERT_TRUE(s.PumpUntil([&] { return s.Words() == message; })) << s.Words();
    EXPECT_EQ(message.find("tmux set status off") != std::string::npos, tmux);
    s.Resize(80, 24);
    EXPECT_TRUE(s.PumpUntil([&] {
      return s.Screen().Text(20, 0, 40).find("Press any key to begin") != std::string::npos;
    })) << s.Words();
    s.Type("\x03");
    ASSERT_TRUE(WIFEXITED(s.Wait()));
    s.ExpectModesRestored("at the end");
  }
}

// A locale whose character set is not UTF-8 (LANG=C: ASCII): the page is drawn in ASCII, the
// title board's frame in - | and +, and not a byte beyond ASCII reaches the terminal; at 80 x
// 25 and at 80 x 24.
class WithoutAUtf8Locale : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(PtyTerminals, WithoutAUtf8Locale, ::testing::Values(25, 24),
                         [](const auto& p) { return std::to_string(p.param) + "Rows"; });

TEST_P(WithoutAUtf8Locale, ThePageIsDrawnInAscii) {
  const int rows = GetParam();
  Session s(Session::Terminal::Legacy, 80, rows, kQuickGame, {"LANG=C"});
  ASSERT_TRUE(s.PumpUntil([&] {
    return s.Words().find(rows == 25 ? "P r e s s   a n y   k e y" : "Press any key") !=
           std::string::npos;
  })) << s.Words();
  s.Type("x");
  const std::string top =
      rows == 25 ? "+-" + std::string(52, '-') + "+" : "+" + std::string(26, '-') + "+";
  ASSERT_TRUE(s.PumpUntil([&] {
    return s.Screen().Text(0, 0, static_cast<int>(top.size())) == top;
  })) << s.Screen().Text(0, 0, 80);
  s.Pump(400ms);  // the title board built and its banner under way
  const std::string& out = s.Output();
  std::size_t wide = std::find_if(out.begin(), out.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
                     out.begin();
  EXPECT_EQ(wide, out.size()) << "a byte beyond ASCII: " << out.substr(wide, 20);
  EXPECT_EQ(s.Screen().Text(1, 0, 1), "|") << "the frame's side";
  s.Type("\x03");
  ASSERT_TRUE(WIFEXITED(s.Wait()));
  s.ExpectModesRestored("at the end");
  s.ExpectScreenRestored("at the end");
}

// kitty over a laggy link: the release of Ctrl+C's keys, sent before the terminal read that the
// keyboard protocol is off, arrives after the program has turned it off. The program reads
// until the terminal answers a question asked after the "off", so the report never reaches
// the shell.
TEST(PtyTerminals, KittysLastReportsAreReadBeforeTheShellGetsTheTerminal) {
  for (bool suspend : {false, true}) {
    SCOPED_TRACE(suspend ? "Ctrl+Z" : "Ctrl+C");
    Session s(Session::Terminal::Kitty, 80, 25);
    ASSERT_TRUE(s.PumpUntil([&] { return s.ShowsAPage(); }));
    s.ReportLateAfterProtocolOff(suspend ? "\x1b[122;5:3u" : "\x1b[99;5:3u", 100ms);
    s.Type(suspend ? "\x1b[122;5u" : "\x1b[99;5u");
    int status = s.Wait(suspend);
    ASSERT_TRUE(suspend ? WIFSTOPPED(status) : WIFEXITED(status));
    EXPECT_EQ(s.WaitingForTheShell(), 0) << "a report left for the shell";
    s.ExpectModesRestored("at the end");
    s.ExpectScreenRestored("at the end");
    if (suspend) {
      s.Signal(SIGCONT);
      ASSERT_TRUE(s.PumpUntil([&] { return s.Screen().AltScreen() && s.ShowsAPage(); }));
      s.Type("\x1b[99;5u");
      ASSERT_TRUE(WIFEXITED(s.Wait()));
    }
  }
}

// A slow link (9600 baud: the terminal reads 960 bytes a second): the frames in between are
// dropped, so a tap shows within a second, and Ctrl+C gives the terminal back within a second.
// A creature that costs the blaster meanwhile says nothing about the link: such a game is
// played again, a few times at most.
TEST(PtyTerminals, OnASlowLinkATapShowsAndCtrlCReturnsWithinASecond) {
  constexpr int kGames = 3;
  for (int game = 1; game <= kGames; ++game) {
    SCOPED_TRACE("game " + std::to_string(game));
    Session s(Session::Terminal::Legacy, 80, 25);
    ASSERT_TRUE(s.StartAGame()) << s.Words();
    const std::size_t playFrom = s.Output().size();
    s.Pump(300ms);
    s.Throttle(960);
    s.Pump(3s);
    const int backlog = s.Unread();
    const int before = s.BlasterColumn();
    auto tapped = Clock::now();
    s.Type("\x1b[C");
    bool shown = s.PumpUntil([&] { return s.BlasterColumn() == before + 1; }, 3s);
    auto tapShown = Clock::now() - tapped;
    auto quit = Clock::now();
    s.Type("\x03");
    int status = s.Wait();
    auto quitTook = Clock::now() - quit;
    s.Throttle(0);
    s.Pump(200ms);
    if (s.ExplosionSince(playFrom) && game < kGames) continue;

    EXPECT_EQ(before, 21);
    EXPECT_LT(backlog, 1500) << "bytes waiting for the terminal";
    EXPECT_TRUE(shown) << "the tap never showed";
    EXPECT_LT(tapShown, 1s) << std::chrono::duration<double>(tapShown).count() << " s";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_LT(quitTook, 1s) << std::chrono::duration<double>(quitTook).count() << " s";
    s.ExpectModesRestored("at the end");
    s.ExpectScreenRestored("at the end");
    return;
  }
}

// A link slow from its first byte (9600 and 2400 baud): the start-up screens keep to the same
// rule as the game, so what waits for the terminal stays near the limit of unanswered bytes, and
// the notice screen is drawn in full as the link carries it; and on the title board, which would
// fill the terminal's buffer, the program never waits for the terminal to take a write, so it
// reads Ctrl+C and ends within a second.
TEST(PtyTerminals, SlowFromTheFirstByteTheBacklogStaysSmallAndCtrlCEndsWithinASecond) {
  for (int rate : {960, 240}) {
    SCOPED_TRACE(std::to_string(rate) + " bytes a second");
    Session s(Session::Terminal::Legacy, 80, 25);
    s.Throttle(rate);
    int backlog = 0;
    auto watch = [&] {
      backlog = std::max(backlog, s.Unread());
      return false;
    };
    if (rate == 960) {
      // The whole notice screen, a few kilobytes, comes within seconds.
      EXPECT_TRUE(s.PumpUntil([&] { return watch() || s.ShowsAPage(); }, 15s)) << s.Words();
    } else {
      s.PumpUntil(watch, 1s);
    }
    // On to the title board, which changes all the time.
    s.Type("x");
    s.PumpUntil(watch, 4s);
    EXPECT_LT(backlog, 1000) << "bytes waiting for the terminal";
    auto quit = Clock::now();
    s.Type("\x03");
    int status = s.Wait();
    auto quitTook = Clock::now() - quit;
    s.Throttle(0);
    s.Pump(200ms);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(quitTook, 1s) << std::chrono::duration<double>(quitTook).count() << " s";
    s.ExpectModesRestored("at the end");
    s.ExpectScreenRestored("at the end");
  }
}

// A terminal that does not answer the device status query at the start is not asked it again,
// and every frame reaches it; one that answers is asked as the frames go.
class TellingItsStatus : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(PtyTerminals, TellingItsStatus, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Answers" : "DoesNotAnswer"; });

TEST_P(TellingItsStatus, ATerminalThatDoesNotTellItsStatusIsNotAskedAgain) {
  const bool answers = GetParam();
  Session s(Session::Terminal::Legacy, 80, 25, kQuickGame);
  s.AnswerStatus(answers);
  ASSERT_TRUE(s.StartAGame()) << s.Words();
  auto asked = [&] {
    std::size_t n = 0;
    for (std::size_t at = s.Output().find("\x1b[5n"); at != std::string::npos;
         at = s.Output().find("\x1b[5n", at + 1))
      ++n;
    return n;
  };
  if (answers) {
    EXPECT_TRUE(s.PumpUntil([&] { return asked() > 3; })) << "asked as the frames go";
  } else {
    // A second of the game at four times its pace: far more frames than it takes to be asked
    // again.
    const std::size_t from = s.Output().size();
    s.Pump(1s);
    EXPECT_GT(s.Output().size() - from, 4096u) << "the frames reach it";
    EXPECT_EQ(asked(), 1u) << "asked once, at the start";
  }
  s.Type("\x03");
  ASSERT_TRUE(WIFEXITED(s.Wait()));
  s.ExpectScreenRestored("at the end");
}

}  // namespace
}  // namespace zorb
