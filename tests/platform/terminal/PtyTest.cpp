// The program on a pseudo-terminal, end to end: it is started as a player would start it, the
// test plays the terminal (answers its queries, shows what it writes through an emulator,
// types keys, resizes the window, sends signals), and after every way out the terminal must be
// exactly as it was: its modes, the main screen, the cursor and the keyboard flags.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/terminal/Renderer.h"
#include "tests/platform/terminal/PtySession.h"
#include "tests/platform/terminal/Vt.h"

extern char** environ;

namespace zorb {
namespace {

using namespace std::chrono_literals;
using test::Clock;
using test::Differences;
using test::Dump;
using test::ExpectWellFormedFrame;
using test::kLegacyNotice;
using test::Name;
using test::PlayerEnvironment;
using test::Session;
using test::Vt;

TEST(Pty, CtrlCEndsTheRunAndTheTerminalIsAsItWas) {
  for (auto kind : {Session::Terminal::Kitty, Session::Terminal::Legacy}) {
    SCOPED_TRACE(Name(kind));
    Session s(kind, 80, 25);
    ASSERT_TRUE(s.PumpUntil([&] { return s.ShowsAPage(); })) << s.Output().substr(0, 400);
    EXPECT_TRUE(s.Screen().AltScreen());
    EXPECT_FALSE(s.Screen().CursorVisible());
    EXPECT_EQ(s.Output().find("\x1b[>27u") != std::string::npos, s.Kitty());
    // Without the protocol the note stands over the notice screen's two blank last rows.
    ExpectWellFormedFrame(s.Screen(), s.Kitty() ? 25 : 23);
    EXPECT_EQ(s.Words().find("only the arrows, Space and Insert work here") != std::string::npos,
              !s.Kitty());

    s.Type(s.Kitty() ? "\x1b[99;5u" : "\x03");
    int status = s.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    s.ExpectModesRestored("after Ctrl+C");
    s.ExpectScreenRestored("after Ctrl+C");
    // No game was played: nothing is told after the way out.
    EXPECT_EQ(s.Told(), "");
  }
}

// After a game in a terminal without key releases: told once, after the way out, what such a
// terminal cannot do, wrapped to its width.
void ExpectLegacyNoticeOnce(const Session& s) {
  std::size_t notice = s.Output().find(kLegacyNotice);
  ASSERT_NE(notice, std::string::npos);
  EXPECT_GT(notice, s.Output().rfind("\x1b[?1049l"));
  EXPECT_EQ(s.Output().find(kLegacyNotice, notice + 1), std::string::npos);
  std::string told = s.Told();
  for (std::size_t at = 0, end; (end = told.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 81u) << "wrapped to the terminal: " << told;
}

// A terminal that tells its default background (black on white, say) is black to its edges
// while the game runs, and gets its own colour back at the end, before the main screen.
TEST(Pty, TheWholeTerminalIsBlackAndItsBackgroundIsGivenBack) {
  Session s(Session::Terminal::Legacy, 100, 30);
  s.AnswerBackground("rgb:ffff/ffff/ffff");
  ASSERT_TRUE(s.PumpUntil([&] { return s.ShowsAPage(); }));
  const std::string black = "\x1b]11;#000000\x1b\\";
  EXPECT_NE(s.Output().find(black), std::string::npos);
  for (auto [row, col] : {std::pair{0, 0}, std::pair{29, 99}, std::pair{15, 5}})
    EXPECT_EQ(s.Screen().At(row, col).bg, 0) << "outside the page, " << row << "," << col;
  s.Type("\x03");
  int status = s.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  const std::string& out = s.Output();
  std::size_t back = out.rfind("\x1b]11;rgb:ffff/ffff/ffff\x1b\\");
  ASSERT_NE(back, std::string::npos);
  EXPECT_GT(back, out.rfind(black));
  EXPECT_LT(back, out.rfind("\x1b[?1049l"));
  s.ExpectModesRestored("at the end");
}

// A lock left switched (the protocol reports the locks' state with every key: Num Lock off at
// the first key, on at Ctrl+C): said at the end, after the terminal is given back; switched back
// by a second press, nothing is said.
TEST(Pty, ALockLeftSwitchedIsSaidAtTheEnd) {
  for (bool odd : {true, false}) {
    SCOPED_TRACE(odd ? "pressed once" : "pressed twice");
    Session s(Session::Terminal::Kitty, 80, 25);
    ASSERT_TRUE(s.PumpUntil([&] { return s.ShowsAPage(); }));
    s.Type("\x1b[120u");
    s.Type("\x1b[57360;129u\x1b[57360;129:3u");
    if (!odd) s.Type("\x1b[57360u\x1b[57360;1:3u");
    s.Type(odd ? "\x1b[99;133u" : "\x1b[99;5u");
    int status = s.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    std::string after = s.Told();
    EXPECT_EQ(after, odd ? "zorbling: the game left Num Lock switched; press it once to put it "
                           "back\r\n"
                         : "");
    s.ExpectScreenRestored("at the end");
  }
}

TEST(Pty, QuittingSignalsEndTheRunCleanly) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (auto kind : {Session::Terminal::Kitty, Session::Terminal::Legacy}) {
      SCOPED_TRACE(Name(kind) + " " + strsignal(sig));
      Session s(kind, 80, 25);
      ASSERT_TRUE(s.PumpUntil([&] { return s.ShowsAPage(); }));
      s.Signal(sig);
      int status = s.Wait();
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
      s.ExpectModesRestored("after the signal");
      s.ExpectScreenRestored("after the signal");
    }
  }
}

TEST(Pty, AFatalSignalRestoresTheTerminalAndStillKills) {
  for (int sig : {SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(strsignal(sig));
    Session s(Session::Terminal::Kitty, 80, 25);
    ASSERT_TRUE(s.PumpUntil([&] { return s.ShowsAPage(); }));
    s.Signal(sig);
    int status = s.Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    s.ExpectModesRestored("after the crash");
    s.ExpectScreenRestored("after the crash");
  }
}

TEST(Pty, SuspendedTheTerminalIsGivenBackAndContinuedTakenAgain) {
  for (auto kind : {Session::Terminal::Kitty, Session::Terminal::Legacy}) {
    for (bool byKey : {false, true}) {
      SCOPED_TRACE(Name(kind) + (byKey ? " Ctrl+Z" : " SIGTSTP"));
      Session s(kind, 80, 25);
      ASSERT_TRUE(s.PumpUntil([&] { return s.ShowsAPage(); }));
      if (byKey)
        s.Type(s.Kitty() ? "\x1b[122;5u" : "\x1a");
      else
        s.Signal(SIGTSTP);
      int status = s.Wait(true);
      ASSERT_TRUE(WIFSTOPPED(status));
      s.ExpectModesRestored("while stopped");
      s.ExpectScreenRestored("while stopped");

      std::size_t before = s.Output().size();
      s.Signal(SIGCONT);
      ASSERT_TRUE(s.PumpUntil(
          [&] { return s.Screen().AltScreen() && !s.Screen().CursorVisible() && s.ShowsAPage(); }));
      std::string again = s.Output().substr(before);
      EXPECT_NE(again.find("\x1b[2J"), std::string::npos) << "redrawn";
      EXPECT_EQ(again.find("\x1b[>27u") != std::string::npos, s.Kitty());

      s.Type(s.Kitty() ? "\x1b[99;5u" : "\x03");
      status = s.Wait();
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
      s.ExpectModesRestored("at the end");
      s.ExpectScreenRestored("at the end");
    }
  }
}

TEST(Pty, ASmallTerminalSaysWhatItNeedsUntilItIsEnlarged) {
  Session s(Session::Terminal::Legacy, 60, 20);
  ASSERT_TRUE(s.PumpUntil([&] { return s.Words() == Renderer::TooSmallText(60, 20); }))
      << s.Words();

  s.Resize(100, 30);
  ASSERT_TRUE(s.PumpUntil([&] { return s.ShowsAPage(); }));
  EXPECT_EQ(s.Words().find("at least"), std::string::npos);

  s.Resize(70, 30);
  ASSERT_TRUE(s.PumpUntil([&] { return s.Words() == Renderer::TooSmallText(70, 30); }));

  s.Type("\x03");
  int status = s.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  s.ExpectModesRestored("at the end");
  s.ExpectScreenRestored("at the end");
}

// In a game: while the terminal is too small, no pass is made, and the game goes on from
// where it stopped.
TEST(Pty, TheGameWaitsWhileTheTerminalIsTooSmall) {
  Session s(Session::Terminal::Legacy, 80, 25);
  ASSERT_TRUE(s.StartAGame()) << s.Words();
  s.Pump(300ms);
  std::u32string before = s.PageCells();
  s.Resize(60, 20);
  ASSERT_TRUE(s.PumpUntil([&] { return s.Words() == Renderer::TooSmallText(60, 20); }));
  s.Pump(1s);
  s.Resize(80, 25);
  ASSERT_TRUE(s.PumpUntil([&] { return s.ShowsAPage() && s.BlasterColumn() > 0; }));
  s.Pump(20ms);  // the rest of the first frame
  std::u32string after = s.PageCells();
  // The crawler moves a segment every pass and comes in over the first seconds: a second of
  // passes would change many cells.
  EXPECT_LE(Differences(before, after), 4) << Dump(before) << "\n" << Dump(after);
  EXPECT_TRUE(s.PumpUntil([&] { return s.Differences(after) > 12; })) << "and it goes on";

  s.Type("\x03");
  int status = s.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  s.ExpectModesRestored("at the end");
  s.ExpectScreenRestored("at the end");
}

// A default terminal of 80 x 24: every row of the page on the screen, the status line top right
// (the title board's frame whole instead), and without the keyboard protocol the limits told
// beside the field before play.
TEST(Pty, EightyByTwentyFourShowsTheWholePageAndTheNote) {
  Session s(Session::Terminal::Legacy, 80, 24);
  ASSERT_TRUE(s.PumpUntil([&] {
    return s.Screen().Text(20, 0, 40).find("Press any key to begin") != std::string::npos;
  })) << s.Words();
  EXPECT_NE(s.Screen().Text(1, 0, 40).find("ZORBLING"), std::string::npos) << "page row 3";
  std::string note;
  for (int row = 2; row < 8; ++row) note += s.Screen().Text(row, 41, 38) + " ";
  EXPECT_NE(note.find("only the arrows, Space and Insert work here"), std::string::npos) << note;
  s.Type("x");
  // The title board's frame whole: its top edge, row 1, on top of the rows it belongs to, and
  // row 24, blank inside the frame, left out.
  ASSERT_TRUE(s.PumpUntil([&] {
    return s.Screen().Text(0, 0, 40).rfind("┌", 0) == 0 &&
           s.Screen().Text(23, 0, 40).find("Press 'I' For Instructions") != std::string::npos;
  })) << "row 1 on top, row 25 at the bottom";
  EXPECT_NE(s.Screen().Text(1, 0, 40).find("HI SCORES"), std::string::npos) << "page row 2";
  EXPECT_EQ(s.Screen().Text(0, 40, 40), std::string(40, ' ')) << "nothing beside the frame";
  s.Type(" ");
  s.Pump(100ms);
  s.Type("n");
  s.Pump(100ms);
  s.Type("n");
  ASSERT_TRUE(s.PumpUntil([&] {
    return s.Screen().Text(0, 40, 40).find("ZORBLING") != std::string::npos;
  })) << "the status line of a game";
  EXPECT_EQ(s.Screen().Text(23, 0, 40).find("⌂"), 20u) << "the blaster in row 25, column 21";
  s.Pump(100ms);
  EXPECT_EQ(s.Words().find("Insert work here"), std::string::npos) << "the note goes at play";
  s.Type("\x03");
  int status = s.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  s.ExpectModesRestored("at the end");
  s.ExpectScreenRestored("at the end");
}

// Plays the keys of play in a game in a terminal without key releases, then quits with Ctrl+C.
// The game goes on meanwhile, and a creature or a falling block may cost the blaster; such a
// game says nothing about the keys, so it is played again, a few times at most. Returns the
// session of the game that kept its blaster, ended, or null when none did.
std::unique_ptr<Session> PlayKeepingTheBlaster(const std::function<void(Session&)>& play) {
  constexpr int kGames = 4;
  for (int game = 1; game <= kGames; ++game) {
    SCOPED_TRACE("game " + std::to_string(game));
    auto s = std::make_unique<Session>(Session::Terminal::Legacy, 80, 25);
    if (!s->StartAGame()) {
      ADD_FAILURE() << "no game: " << s->Words();
      return nullptr;
    }
    const std::size_t playFrom = s->Output().size();
    s->Pump(200ms);
    play(*s);
    const bool lost = s->ExplosionSince(playFrom);
    s->Type("\x03");
    int status = s->Wait();
    EXPECT_TRUE(WIFEXITED(status));
    s->ExpectModesRestored("at the end");
    if (!lost) return s;
  }
  ADD_FAILURE() << "the blaster was lost in each of " << kGames << " games";
  return nullptr;
}

// Without key releases: one press moves the blaster one cell; a held key (a press, then
// repeats every 33 ms) moves it from its repeats on and stops soon after the last.
TEST(Pty, ATappedArrowMovesOneCellAndAHeldOneStopsWhenItsRepeatsStop) {
  int start = 0, tapped = 0, tappedBack = 0, during = 0, stopped = 0, after = 0;
  auto played = PlayKeepingTheBlaster([&](Session& s) {
    start = s.BlasterColumn();
    s.Type("\x1b[C");
    s.Pump(400ms);
    tapped = s.BlasterColumn();
    s.Type("\x1b[D");
    s.Pump(400ms);
    tappedBack = s.BlasterColumn();

    s.Type("\x1b[C");
    s.Pump(250ms);
    for (int i = 0; i < 15; ++i) {
      s.Type("\x1b[C");
      s.Pump(33ms);
    }
    auto last = Clock::now();
    during = s.BlasterColumn();
    s.Pump(last + 100ms - Clock::now());
    stopped = s.BlasterColumn();
    s.Pump(500ms);
    after = s.BlasterColumn();
  });
  ASSERT_TRUE(played);
  ASSERT_EQ(start, 21);
  EXPECT_EQ(tapped, 22) << "a tap";
  EXPECT_EQ(tappedBack, 21) << "a tap back";
  EXPECT_GE(during, 26) << "held from the repeats on";
  EXPECT_EQ(after, stopped) << "released within 100 ms of the last repeat";
  EXPECT_LT(stopped, 40);
  ExpectLegacyNoticeOnce(*played);
}

// Without key releases, aiming by taps: two taps move the blaster exactly two cells, whether
// they come 150, 300 or 650 ms apart. A key held for a second (a press, 500 ms later its first
// auto-repeat, then one every 30 ms) moves it all along and stops within 100 ms of the last
// repeat.
TEST(Pty, TwoTapsMoveTwoCellsAtAnySpacingAndAHeldKeyStopsSoonAfterItsRepeats) {
  int start = 0, stopped = 0, after = 0;
  std::vector<int> afterTaps, during;
  auto played = PlayKeepingTheBlaster([&](Session& s) {
    start = s.BlasterColumn();
    afterTaps.clear();
    for (auto gap : {150ms, 300ms, 650ms}) {
      s.Type("\x1b[C");
      s.Pump(gap);
      s.Type("\x1b[C");
      s.Pump(300ms);
      afterTaps.push_back(s.BlasterColumn());
    }

    s.Type("\x1b[D");
    s.Pump(500ms);
    during.clear();
    for (int i = 1; i <= 17; ++i) {
      s.Type("\x1b[D");
      s.Pump(30ms);
      if (i % 4 == 0) during.push_back(s.BlasterColumn());
    }
    auto last = Clock::now();
    s.Pump(last + 100ms - Clock::now());
    stopped = s.BlasterColumn();
    s.Pump(500ms);
    after = s.BlasterColumn();
  });
  ASSERT_TRUE(played);
  ASSERT_EQ(start, 21);
  EXPECT_EQ(afterTaps, (std::vector<int>{23, 25, 27})) << "two cells for every two taps";
  for (std::size_t i = 1; i < during.size(); ++i)
    EXPECT_LT(during[i], during[i - 1]) << "moving all along the repeats, at " << i;
  EXPECT_EQ(after, stopped) << "stopped within 100 ms of the last repeat";
  EXPECT_LE(stopped, 27 - 8);
}

TEST(Pty, WithoutADisplayAPlainRunPlaysInTheTerminalAfterANotice) {
  Session s(Session::Terminal::Kitty, 80, 25, {});
  ASSERT_TRUE(s.PumpUntil([&] { return s.ShowsAPage(); }));
  const std::string& out = s.Output();
  EXPECT_EQ(out.substr(0, out.find("\x1b[?1049h")),
            "zorbling: no display found, so the game plays in this terminal\r\n");
  s.Type("\x1b[99;5u");
  int status = s.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  s.ExpectModesRestored("at the end");
}

// A run whose standard input or output is not a terminal: a clear message and status 1.
TEST(Pty, ATerminalThatCannotBeTakenGetsAClearMessage) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct Case {
    const char* name;
    bool inputIsTerminal;
    const char* message;
  };
  const Case cases[] = {
      {"input not a terminal", false, "standard input is not a terminal"},
      {"output not a terminal", true, "standard output is not a terminal"},
  };
  for (const Case& c : cases) {
    int err[2], outPipe[2];
    ASSERT_EQ(pipe(err), 0);
    ASSERT_EQ(pipe(outPipe), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (c.inputIsTerminal)
      posix_spawn_file_actions_adddup2(&fa, slave, 0);
    else
      posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    char arg0[] = "zorbling", arg1[] = "--terminal";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, ZORBLING_PROGRAM, &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(err[1]);
    close(outPipe[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;)
      text.append(buf, static_cast<std::size_t>(n));
    std::string written;
    for (ssize_t n; (n = read(outPipe[0], buf, sizeof buf)) > 0;)
      written.append(buf, static_cast<std::size_t>(n));
    close(err[0]);
    close(outPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.name;
    EXPECT_EQ(text, std::string("zorbling: cannot play in this terminal: ") + c.message + "\n")
        << c.name;
    EXPECT_EQ(written, "") << c.name;
  }
  close(master);
  close(slave);
}

// A folder of its own for the program's state, in XDG_STATE_HOME while the object lives.
class StateFolder {
 public:
  StateFolder() {
    std::string pattern = ::testing::TempDir() + "zorbling-pty-state-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
    const char* was = std::getenv("XDG_STATE_HOME");
    if (was) was_ = was;
    setenv("XDG_STATE_HOME", path_.c_str(), 1);
  }
  ~StateFolder() {
    if (was_)
      setenv("XDG_STATE_HOME", was_->c_str(), 1);
    else
      unsetenv("XDG_STATE_HOME");
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::optional<std::string> was_;
};

// The high-score table comes from its usual place; a warning about it waits until the
// terminal has been given back.
TEST(Pty, TheHighScoreTableComesFromItsFileAndItsWarningWaitsForTheTerminal) {
  StateFolder state;
  ASSERT_FALSE(state.Path().empty());
  const std::string table = state.Path() + "/zorbling/high-scores";
  std::filesystem::create_directory(state.Path() + "/zorbling");
  std::string kept = "zorbling high scores 1\n 0123456 \"ZZZ\"\n";
  for (int i = 2; i <= 10; ++i) kept += " 0000000 \"   \"\n";
  std::ofstream(table) << kept;
  {
    Session s(Session::Terminal::Legacy, 80, 25);
    ASSERT_TRUE(s.PumpUntil([&] { return s.ShowsAPage(); }));
    s.Type("x");
    // Entry 1 stands in row 4, columns 29 to 39 of the page.
    EXPECT_TRUE(
        s.PumpUntil([&] { return s.Screen().Text(3, 56, 22) == "Z Z Z   0 1 2 3 4 5 6 "; }, 10s))
        << s.Screen().Text(3, 56, 22);
    s.Type("\x03");
    s.Wait();
  }
  std::ofstream(table) << "not a table\n";
  {
    Session s(Session::Terminal::Legacy, 80, 25);
    ASSERT_TRUE(s.PumpUntil([&] { return s.ShowsAPage(); }));
    s.Type("x");
    // The starting table in its place.
    EXPECT_TRUE(
        s.PumpUntil([&] { return s.Screen().Text(3, 56, 22) == "        0 0 0 0 0 0 0 "; }, 10s));
    s.Type("\x03");
    s.Wait();
    s.ExpectScreenRestored("at the end");
    const std::string& out = s.Output();
    std::size_t warning = out.find("zorbling: the high-score table " + table + " cannot be used");
    ASSERT_NE(warning, std::string::npos)
        << out.substr(out.size() - std::min<std::size_t>(400, out.size()));
    EXPECT_GT(warning, out.rfind("\x1b[?1049l"));
  }
  EXPECT_TRUE(std::filesystem::exists(table + ".bad"));
}

}  // namespace
}  // namespace zorb

namespace zorb {
namespace {

// TERM unset or dumb: one line saying so, status 1, and not a byte written to the terminal.
// A replay in the terminal: its keys change the speed and pause it, the note below the page
// says where it is and at the end how it played, and Q leaves it then; the page stays the
// recorded one (no pause notice over it).
TEST(Pty, AReplaysKeysWorkItAndItsNoteSaysWhereItIs) {
  std::string replay =
      ::testing::TempDir() + "zorbling-pty-replay-" + std::to_string(getpid()) + ".zs";
  {
    std::ofstream(replay) << "clock 17\ntype \"x\"\nwait 3 polls\ntype \" ny\"\nwait 1 passes\n"
                             "hold capslock\nwait 700 passes\n";
  }
  for (auto kind : {Session::Terminal::Kitty, Session::Terminal::Legacy}) {
    SCOPED_TRACE(Name(kind));
    Session s(kind, 80, 28, {"--replay", replay, "--terminal"});
    auto says = [&s](const char* words) {
      return s.PumpUntil([&] { return s.Words().find(words) != std::string::npos; }, 10s);
    };
    ASSERT_TRUE(says("replay 1x")) << s.Words();
    s.Type("+");
    EXPECT_TRUE(says("replay 2x")) << s.Words();
    s.Type("p");
    EXPECT_TRUE(says("replay paused")) << s.Words();
    EXPECT_EQ(s.Words().find("PAUSED"), std::string::npos) << "the page stays as recorded";
    s.Type(" ");
    EXPECT_TRUE(says("replay: played as recorded")) << s.Words();
    s.Type("q");
    int status = s.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    s.ExpectModesRestored("after the replay");
  }
  std::remove(replay.c_str());
}

TEST(Pty, ATerminalWithoutAKnownKindIsRefusedUntouched) {
  struct Case {
    const char* name;
    const char* term;  // null: TERM unset
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {"dumb",
       "TERM=dumb",
       {"--terminal"},
       "zorbling: cannot play in this terminal: TERM is dumb: such a terminal cannot place text "
       "or show colours\n"},
      {"unset",
       nullptr,
       {"--terminal"},
       "zorbling: cannot play in this terminal: TERM is not set, so the terminal's kind is "
       "unknown\n"},
      {"dumb, no display",
       "TERM=dumb",
       {},
       "zorbling: no display found, and TERM is dumb: such a terminal cannot place text or show "
       "colours\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    tcgetattr(slave, &before);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, slave, 0);
    posix_spawn_file_actions_adddup2(&fa, slave, 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    std::vector<std::string> env;
    for (const std::string& e : PlayerEnvironment())
      if (e.rfind("TERM=", 0) != 0) env.push_back(e);
    if (c.term) env.push_back(c.term);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = c.args;
    std::vector<char*> argv{const_cast<char*>("zorbling")};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, ZORBLING_PROGRAM, &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(err[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;)
      text.append(buf, static_cast<std::size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text, c.message);
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string written;
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
      written.append(buf, static_cast<std::size_t>(n));
    EXPECT_EQ(written, "") << "nothing on the terminal";
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    close(master);
    close(slave);
  }
}

}  // namespace
}  // namespace zorb
