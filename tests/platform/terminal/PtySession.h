// The program on a pseudo-terminal, as a player would start it: the test plays the terminal
// (answers its queries, shows what it writes through an emulator, types keys, resizes the
// window, sends signals, reads as slowly as a serial line) and checks that the terminal is
// given back exactly as it was.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/terminal/Renderer.h"
#include "tests/platform/terminal/Vt.h"

extern char** environ;

namespace zorb::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline constexpr const char* kUndoWithProtocol = "\x1b[<u\x1b[?1004l\x1b[?25h\x1b[0m\x1b[?1049l";
inline constexpr const char* kUndoWithout = "\x1b[?1004l\x1b[?25h\x1b[0m\x1b[?1049l";
// Asked after the undo, so that what the terminal still sends is read before the shell's turn.
inline constexpr const char* kDrainQuestion = "\x1b[c";
inline constexpr const char* kLegacyNotice = "sent no key releases";

// The environment of a player without a display, in a UTF-8 locale, outside tmux; then each
// NAME=VALUE of changes in place of NAME's value, and each NAME= without a value unsetting it.
inline std::vector<std::string> PlayerEnvironment(const std::vector<std::string>& changes = {}) {
  auto name = [](const std::string& v) { return v.substr(0, v.find('=')); };
  // NAME=VALUE to set, NAME= to unset, the later of two for the same name winning.
  std::vector<std::string> wanted = {"TERM=xterm-256color",
                                     "LANG=C.UTF-8",
                                     "DISPLAY=",
                                     "WAYLAND_DISPLAY=",
                                     "TMUX=",
                                     "LC_ALL=",
                                     "LC_CTYPE="};
  for (const std::string& c : changes) {
    std::erase_if(wanted, [&](const std::string& w) { return name(w) == name(c); });
    wanted.push_back(c);
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    bool replaced = std::any_of(wanted.begin(), wanted.end(),
                                [&](const std::string& w) { return name(w) == name(v); });
    if (!replaced) env.push_back(v);
  }
  for (const std::string& w : wanted)
    if (w.back() != '=') env.push_back(w);
  return env;
}

class Session {
 public:
  enum class Terminal { Kitty, Legacy };

  // env: changes to the player's environment, as PlayerEnvironment takes them.
  Session(Terminal kind, int cols, int rows, std::vector<std::string> args = {"--terminal"},
          const std::vector<std::string>& env = {})
      : kitty_(kind == Terminal::Kitty), vt_(rows, cols) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    tcgetattr(slave_, &initial_);
    std::vector<std::string> environment = PlayerEnvironment(env);
    int report[2];
    if (pipe(report) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    // The program runs under a small stand-in for a shell, in a process group of its own in
    // the foreground of the terminal, as a job of an interactive shell does: a terminal stop
    // only stops a process group that has a parent outside it in the same session.
    shell_ = fork();
    if (shell_ == 0) {
      close(master_);
      close(report[0]);
      login_tty(slave_);
      signal(SIGTTOU, SIG_IGN);
      pid_t job = fork();
      if (job == 0) {
        setpgid(0, 0);
        signal(SIGTTOU, SIG_DFL);
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        std::vector<char*> argv{const_cast<char*>(ZORBLING_PROGRAM)};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(ZORBLING_PROGRAM, argv.data(), envp.data());
        _exit(127);
      }
      setpgid(job, job);
      tcsetpgrp(STDIN_FILENO, job);
      if (write(report[1], &job, sizeof job) != sizeof job) _exit(1);
      int status = 0;
      while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
      }
      if (write(report[1], &status, sizeof status) != sizeof status) _exit(1);
      _exit(0);
    }
    close(report[1]);
    report_ = report[0];
    if (read(report_, &pid_, sizeof pid_) != sizeof pid_) ADD_FAILURE() << "no program started";
    fcntl(report_, F_SETFL, O_NONBLOCK);
    // The test keeps the terminal's other side open, so that its modes can be read after the
    // program has gone.
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }

  ~Session() {
    if (pid_ > 0 && !exited_) kill(pid_, SIGKILL);
    if (shell_ > 0) waitpid(shell_, nullptr, 0);
    if (report_ >= 0) close(report_);
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  // Reads what the program writes for a while, answering its queries as the terminal would.
  void Pump(Clock::duration d) {
    PumpUntil([] { return false; }, d);
  }
  // The limit is generous: only a wait that is going to fail anyway takes that long, and a
  // program under a sanitizer on a busy machine can take seconds to get where it is going.
  bool PumpUntil(const std::function<bool()>& done, Clock::duration limit = 30s) {
    auto end = Clock::now() + limit;
    for (;;) {
      if (done()) return true;
      if (Clock::now() >= end) return false;
      pollfd p{master_, POLLIN, 0};
      poll(&p, 1, 10);
      char buf[65536];
      for (;;) {
        std::size_t most = sizeof buf;
        if (bytesPerSecond_ > 0) {
          // A slow link: the reader takes only what the link has carried since it last read.
          auto now = Clock::now();
          budget_ = std::min(
              budget_ + std::chrono::duration<double>(now - lastRead_).count() * bytesPerSecond_,
              static_cast<double>(bytesPerSecond_) / 10);
          lastRead_ = now;
          most = std::min(most, static_cast<std::size_t>(budget_));
          if (most == 0) break;
        }
        ssize_t n = read(master_, buf, most);
        if (n <= 0) break;
        budget_ -= static_cast<double>(n);
        std::string_view got(buf, static_cast<std::size_t>(n));
        out_.append(got);
        vt_.Feed(got);
      }
      vt_.TakeAnswers();  // the test answers for the terminal itself
      Answer();
    }
  }

  // From now on the terminal reads what the program writes at this many bytes a second, as
  // over a serial line (9600 baud carries 960); 0: as fast as it comes.
  void Throttle(int bytesPerSecond) {
    bytesPerSecond_ = bytesPerSecond;
    budget_ = 0;
    lastRead_ = Clock::now();
  }
  // How many bytes the program has written that the terminal has not read yet.
  int Unread() const {
    int n = 0;
    ioctl(master_, FIONREAD, &n);
    return n;
  }
  // What the shell would read next: bytes waiting on the terminal's input side.
  int WaitingForTheShell() const {
    // In canonical mode only whole lines count, so the count is taken out of it for a moment.
    termios modes{};
    tcgetattr(slave_, &modes);
    termios raw = modes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    tcsetattr(slave_, TCSANOW, &raw);
    int n = 0;
    ioctl(slave_, FIONREAD, &n);
    tcsetattr(slave_, TCSANOW, &modes);
    return n;
  }

  // Over a laggy link: the terminal sends report after it has read the program's "keyboard
  // protocol off" (as it would a key released just before that arrived), a while later, and
  // only then answers what came after it.
  void ReportLateAfterProtocolOff(std::string report, Clock::duration lag) {
    lateReport_ = std::move(report);
    lag_ = lag;
  }
  // Whether the device status query is answered (as nearly every terminal does).
  void AnswerStatus(bool on) { answerStatus_ = on; }

  // Answers the query for the default background with this colour.
  void AnswerBackground(std::string colour) { background_ = std::move(colour); }

  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Signal(int sig) { kill(pid_, sig); }
  void Resize(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    vt_.Resize(rows, cols);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Waits for the program to end, or to stop if stopped is true. Returns its wait status
  // (for a stop, one that WIFSTOPPED accepts).
  int Wait(bool stopped = false, Clock::duration limit = 30s) {
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      int status = 0;
      if (read(report_, &status, sizeof status) == sizeof status) {
        exited_ = true;
        Pump(50ms);
        return status;
      }
      if (stopped && State() == 'T') {
        Pump(50ms);
        return 0x7f | (SIGTSTP << 8);
      }
      Pump(20ms);
    }
    ADD_FAILURE() << "the program did not " << (stopped ? "stop" : "end");
    return -1;
  }
  // The process state letter from /proc (R, S, T, ...).
  char State() const {
    std::string path = "/proc/" + std::to_string(pid_) + "/stat";
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return '?';
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return '?';
    std::string_view stat(buf, static_cast<std::size_t>(n));
    std::size_t paren = stat.rfind(')');
    return paren + 2 < stat.size() ? stat[paren + 2] : '?';
  }

  // The whole page has been drawn: every cell of the 80 x 25 in the middle has been written
  // (a cleared cell holds no character) and has its colours.
  bool ShowsAPage() const {
    int rows = 0, cols = 0;
    Size(cols, rows);
    if (rows < 25 || cols < 80) return false;
    int top = (rows - 25) / 2, left = (cols - 80) / 2;
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        Vt::Cell cell = vt_.At(top + r, left + c);
        if (cell.bg < 0 || cell.ch == 0) return false;
      }
    }
    return true;
  }
  // All the text on the screen, row by row, trimmed and joined with single spaces.
  std::string Words() const {
    int rows = 0, cols = 0;
    Size(cols, rows);
    std::string all;
    for (int row = 0; row < rows; ++row) {
      std::string line = vt_.Text(row, 0, cols);
      std::size_t a = line.find_first_not_of(' '), b = line.find_last_not_of(' ');
      if (a == std::string::npos) continue;
      if (!all.empty()) all += ' ';
      all += line.substr(a, b - a + 1);
    }
    return all;
  }
  // The glyphs of the page's cells in an 80 x 25 terminal.
  std::u32string PageCells() const {
    std::u32string cells;
    for (int row = 0; row < 25; ++row)
      for (int c = 0; c < 40; ++c) cells += vt_.At(row, c * 2).ch;
    return cells;
  }
  // How many cells differ from the page.
  int Differences(const std::u32string& page) const {
    std::u32string now = PageCells();
    int n = 0;
    for (std::size_t i = 0; i < now.size() && i < page.size(); ++i) n += now[i] != page[i];
    return n;
  }
  // The blaster's column in row 25 of an 80 x 25 terminal, 0 if it is not there.
  int BlasterColumn() const {
    for (int c = 0; c < 40; ++c)
      if (vt_.At(24, c * 2).ch == U'\u2302') return c + 1;
    return 0;
  }
  // Whether a lost blaster's explosion (its centre, U+263C) has been drawn since byte from of
  // the output.
  bool ExplosionSince(std::size_t from) const {
    return out_.find("\u263c", from) != std::string::npos;
  }
  // From the notice screen into a game: sound off, continuous fire off.
  bool StartAGame() {
    if (!PumpUntil([&] { return ShowsAPage(); })) return false;
    Type(kitty_ ? "\x1b[120u" : "x");
    if (!PumpUntil(
            [&] { return vt_.Text(1, 0, 80).find("H I   S C O R E S") != std::string::npos; }))
      return false;
    for (const char* key : {" ", "n", "n"}) {
      Type(key);
      Pump(100ms);
    }
    // The board is built column by column, the title board's last columns going last.
    return PumpUntil([&] {
      return BlasterColumn() == 21 && vt_.Text(0, 0, 80).find("Z O R B") != std::string::npos &&
             vt_.Text(0, 48, 32) == std::string(32, ' ');
    });
  }
  void Size(int& cols, int& rows) const {
    winsize ws{};
    ioctl(master_, TIOCGWINSZ, &ws);
    cols = ws.ws_col;
    rows = ws.ws_row;
  }

  // The terminal's modes are those it had before the program started.
  void ExpectModesRestored(const std::string& when) const {
    termios now{};
    ASSERT_EQ(tcgetattr(slave_, &now), 0);
    EXPECT_EQ(now.c_iflag, initial_.c_iflag) << when;
    EXPECT_EQ(now.c_oflag, initial_.c_oflag) << when;
    EXPECT_EQ(now.c_cflag, initial_.c_cflag) << when;
    EXPECT_EQ(now.c_lflag, initial_.c_lflag) << when;
    EXPECT_EQ(std::memcmp(now.c_cc, initial_.c_cc, sizeof now.c_cc), 0) << when;
  }
  // Everything the program changed has been undone, in reverse order, after the last frame.
  void ExpectScreenRestored(const std::string& when) const {
    const char* undo = kitty_ ? kUndoWithProtocol : kUndoWithout;
    std::size_t at = out_.rfind(undo);
    ASSERT_NE(at, std::string::npos) << when << ": no undo sequence in the output";
    std::string after = out_.substr(at + std::strlen(undo));
    // Only the question whose answer tells that the terminal has sent all it had.
    if (after.rfind(kDrainQuestion, 0) == 0) after.erase(0, std::strlen(kDrainQuestion));
    EXPECT_EQ(after.find('\x1b'), std::string::npos)
        << when << ": written after the undo: " << after;
    EXPECT_FALSE(vt_.AltScreen()) << when;
    EXPECT_TRUE(vt_.CursorVisible()) << when;
    auto count = [&](std::string_view s) {
      std::size_t n = 0;
      for (std::size_t p = out_.find(s); p != std::string::npos; p = out_.find(s, p + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count("\x1b[>27u"), kitty_ ? count("\x1b[<u") : 0u)
        << when << ": flags pushed and popped";
    EXPECT_EQ(count("\x1b[?1049h"), count("\x1b[?1049l")) << when;
  }

  const std::string& Output() const { return out_; }
  // What the program wrote after it gave the terminal back (the question that drains the
  // terminal's reports left out): its messages.
  std::string Told() const {
    std::size_t back = out_.rfind("\x1b[?1049l");
    std::string told = back == std::string::npos ? out_ : out_.substr(back + 8);
    if (told.rfind(kDrainQuestion, 0) == 0) told.erase(0, std::strlen(kDrainQuestion));
    return told;
  }
  const Vt& Screen() const { return vt_; }
  bool Kitty() const { return kitty_; }

 private:
  // Answers the queries the program has written since the last call, in order, as the
  // terminal does: the default background (when one is set), the keyboard protocol's flags
  // (when it speaks the protocol), the device attributes and the device status.
  void Answer() {
    struct Query {
      std::string_view bytes;
      std::string reply;
    };
    const Query queries[] = {
        {"\x1b]11;?\x1b\\",
         background_.empty() ? std::string() : "\x1b]11;" + background_ + "\x1b\\"},
        {"\x1b[?u", kitty_ ? "\x1b[?0u" : ""},
        {"\x1b[c", "\x1b[?62;22c"},
        {"\x1b[5n", answerStatus_ ? "\x1b[0n" : ""},
        {"\x1b[<u", ""},
    };
    for (;;) {
      std::size_t at = out_.find('\x1b', answeredUpTo_);
      if (at == std::string::npos) {
        answeredUpTo_ = out_.size();
        return;
      }
      std::string_view rest = std::string_view(out_).substr(at);
      const Query* found = nullptr;
      for (const Query& q : queries) {
        if (rest.substr(0, q.bytes.size()) == q.bytes) {
          found = &q;
          break;
        }
        if (rest.size() < q.bytes.size() && q.bytes.substr(0, rest.size()) == rest)
          return;  // perhaps a query cut off: it waits for the rest
      }
      answeredUpTo_ = at + (found ? found->bytes.size() : 1);
      if (!found) continue;
      if (found->bytes == "\x1b[<u" && !lateReport_.empty()) {
        std::this_thread::sleep_for(lag_);
        Type(lateReport_);
        lateReport_.clear();
      }
      if (!found->reply.empty()) Type(found->reply);
    }
  }

  bool kitty_;
  Vt vt_;
  int master_ = -1, slave_ = -1;
  pid_t shell_ = -1, pid_ = -1;
  int report_ = -1;
  bool exited_ = false;
  termios initial_{};
  std::string out_;
  std::size_t answeredUpTo_ = 0;
  bool answerStatus_ = true;
  int bytesPerSecond_ = 0;
  double budget_ = 0;
  Clock::time_point lastRead_{};
  std::string lateReport_;
  Clock::duration lag_{};
  std::string background_;
};

inline int Differences(const std::u32string& a, const std::u32string& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

inline std::string Dump(const std::u32string& cells) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    Vt::Append(out, cells[i] ? cells[i] : U' ');
    if (i % 40 == 39) out += "\n";
  }
  return out;
}

inline std::string Name(Session::Terminal t) {
  return t == Session::Terminal::Kitty ? "kitty" : "legacy";
}

// Every cell of the first rows shows a glyph with a filler that belongs to it, in one pair of
// colours.
inline void ExpectWellFormedFrame(const Vt& vt, int rows = 25) {
  std::map<char32_t, std::set<char32_t>> fillers;
  for (int b = 0; b < 256; ++b) {
    auto code = static_cast<std::uint8_t>(b);
    fillers[Vt::FirstCodePoint(Renderer::Glyph(code))].insert(
        Vt::FirstCodePoint(Renderer::Filler(code)));
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 40; ++c) {
      Vt::Cell g = vt.At(r, c * 2), f = vt.At(r, c * 2 + 1);
      ASSERT_TRUE(fillers.count(g.ch))
          << "row " << r << " cell " << c << " U+" << std::hex << static_cast<std::uint32_t>(g.ch);
      EXPECT_TRUE(fillers[g.ch].count(f.ch)) << "row " << r << " cell " << c;
      EXPECT_EQ(g.fg, f.fg);
      EXPECT_EQ(g.bg, f.bg);
      EXPECT_GE(g.fg, 0);
      EXPECT_LT(g.fg, 16);
      EXPECT_GE(g.bg, 0);
      EXPECT_LT(g.bg, 8);
    }
  }
}

}  // namespace zorb::test
