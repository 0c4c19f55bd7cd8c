#include "platform/terminal/TerminalGuard.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/live/ProcessSignals.h"

namespace zorb {

namespace {

// --- What the crash hook shares with the program: plain data, written outside it ---

// The undo bytes for a crash, twice, so that the hook always finds a whole copy: the program
// fills the copy not in use and then switches gUndoCurrent over.
constexpr int kUndoCapacity = 1024;
char gUndo[2][kUndoCapacity];
volatile sig_atomic_t gUndoLength[2] = {0, 0};
volatile sig_atomic_t gUndoCurrent = 0;
volatile sig_atomic_t gRestoreModes = 0;  // gModes must be put back
termios gModes;
int gOutFd = -1;
int gInFd = -1;

// Cancels an escape sequence that a write cut short (CAN), so that the undo steps after it are
// read as they are.
constexpr char kCancel[] = "\x18";

// A crash: the signal owner runs this from its handler before the process dies of the signal.
// It puts the terminal back with async-signal-safe calls only.
void RestoreOnCrash() {
  int saved = errno;
  // The crash may have come in the middle of a frame.
  if (gOutFd >= 0 && write(gOutFd, kCancel, 1) < 0) {
  }
  int which = gUndoCurrent;
  const char* p = gUndo[which];
  ssize_t left = gUndoLength[which];
  while (left > 0 && gOutFd >= 0) {
    ssize_t n = write(gOutFd, p, static_cast<std::size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= n;
  }
  if (gRestoreModes) tcsetattr(gInFd, TCSANOW, &gModes);
  errno = saved;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pfd{fd, POLLOUT, 0};
        poll(&pfd, 1, 100);
        continue;
      }
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

TerminalGuard* gOpenGuard = nullptr;

// The terminal fd writes to, opened once more by its name without blocking; -1 if it cannot
// be (no name, no permission, not the same device).
int OpenOwnDescription(int fd) {
  char name[PATH_MAX];
  if (ttyname_r(fd, name, sizeof name) != 0) return -1;
  int own = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own < 0) return -1;
  struct stat given {
  }, opened{};
  if (fstat(fd, &given) != 0 || fstat(own, &opened) != 0 || given.st_rdev != opened.st_rdev) {
    close(own);
    return -1;
  }
  return own;
}

// Holds off SIGINT, SIGTERM and SIGQUIT while it lives.
class QuitSignalsHeld {
 public:
  QuitSignalsHeld() {
    sigset_t hold;
    sigemptyset(&hold);
    sigaddset(&hold, SIGINT);
    sigaddset(&hold, SIGTERM);
    sigaddset(&hold, SIGQUIT);
    sigprocmask(SIG_BLOCK, &hold, &old_);
  }
  ~QuitSignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  QuitSignalsHeld(const QuitSignalsHeld&) = delete;
  QuitSignalsHeld& operator=(const QuitSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Raw mode: bytes arrive one by one as typed, unechoed, with nothing turned into signals or
// flow control; reads return at once. Output processing stays on, so that text written after
// the program (or by anything else) still starts its lines at the left.
void MakeRaw(termios& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN | ISIG);
  t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

}  // namespace

bool TerminalGuard::Open(int in, int out, std::string& why) {
  if (open_) return true;
  if (gOpenGuard) {
    why = "the terminal is already taken";
    return false;
  }
  if (!isatty(in)) {
    why = "standard input is not a terminal";
    return false;
  }
  if (!isatty(out)) {
    why = "standard output is not a terminal";
    return false;
  }
  in_ = in;
  out_ = out;
  if (!EnterRaw(why)) return false;
  gOpenGuard = this;
  open_ = true;
  outOwn_ = OpenOwnDescription(out_);
  cut_ = false;
  PublishUndo();
  if (ProcessSignals* signals = ProcessSignals::Owner()) {
    signals->FlagSignals(true);
    signals->OnCrash(RestoreOnCrash);
  }
  return true;
}

bool TerminalGuard::EnterRaw(std::string& why) {
  if (tcgetattr(in_, &saved_) != 0) {
    why = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  termios raw = saved_;
  MakeRaw(raw);
  termios now{};
  errno = 0;
  if (tcsetattr(in_, TCSAFLUSH, &raw) != 0 || tcgetattr(in_, &now) != 0 ||
      (now.c_lflag & (ECHO | ICANON | ISIG)) != 0) {
    why = std::string("cannot put the terminal into raw mode") +
          (errno ? std::string(": ") + std::strerror(errno) : std::string());
    tcsetattr(in_, TCSANOW, &saved_);
    return false;
  }
  gModes = saved_;
  gInFd = in_;
  gOutFd = out_;
  gRestoreModes = 1;
  raw_ = true;
  return true;
}

void TerminalGuard::Close() {
  if (!open_) return;
  WriteUndo();
  steps_.clear();
  PublishUndo();
  if (ProcessSignals* signals = ProcessSignals::Owner()) {
    signals->UnflagSignals();
    signals->OnCrash(nullptr);
  }
  if (outOwn_ >= 0) close(outOwn_);
  outOwn_ = -1;
  open_ = false;
  gOpenGuard = nullptr;
}

void TerminalGuard::WriteUndo() {
  std::string undo;
  if (cut_) undo = kCancel;
  cut_ = false;
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) undo += it->undo;
  Write(undo);
  if (raw_) {
    if (drain_) drain_();
    // Input not yet read is the program's (key reports in the protocol's encoding, say), not
    // the shell's: it goes. The modes go back at once, not once the output has drained, which
    // over a slow serial line could take seconds.
    tcflush(in_, TCIFLUSH);
    tcsetattr(in_, TCSANOW, &saved_);
    raw_ = false;
    gRestoreModes = 0;
  }
}

void TerminalGuard::PublishUndo() {
  std::string undo;
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) undo += it->undo;
  int next = 1 - gUndoCurrent;
  std::size_t n = std::min(undo.size(), static_cast<std::size_t>(kUndoCapacity));
  std::memcpy(gUndo[next], undo.data(), n);
  gUndoLength[next] = static_cast<sig_atomic_t>(n);
  gUndoCurrent = next;
}

void TerminalGuard::Push(std::string_view apply, std::string_view undo) {
  steps_.push_back({std::string(apply), std::string(undo)});
  PublishUndo();
  Write(apply);
}

void TerminalGuard::Suspend() {
  if (!open_) return;
  WriteUndo();
  std::vector<Step> steps = std::move(steps_);
  steps_.clear();
  PublishUndo();  // nothing is left to undo while stopped

  if (ProcessSignals* signals = ProcessSignals::Owner())
    signals->StopProcess();
  else
    raise(SIGTSTP);
  // Continued.

  std::string why;
  if (!EnterRaw(why)) return;
  for (const Step& s : steps) Push(s.apply, s.undo);
}

void TerminalGuard::Reassert() {
  if (!open_ || !raw_) return;
  termios raw{};
  if (tcgetattr(in_, &raw) != 0) return;
  MakeRaw(raw);
  tcsetattr(in_, TCSANOW, &raw);
}

bool TerminalGuard::Write(std::string_view bytes) {
  if (bytes.empty() || out_ < 0) return true;
  QuitSignalsHeld held;
  return WriteAll(out_, bytes.data(), bytes.size());
}

int TerminalGuard::WriteSome(std::string_view bytes) {
  if (bytes.empty() || out_ < 0) return 0;
  QuitSignalsHeld held;
  int fd = outOwn_;
  int flags = -1;
  if (fd < 0) {
    // No description of its own: the shared one is made non-blocking for this write only.
    fd = out_;
    flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  ssize_t n;
  do {
    n = write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  int error = errno;
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
  if (n < 0) {
    if (error != EAGAIN && error != EWOULDBLOCK) return -1;
    n = 0;
  }
  cut_ = static_cast<std::size_t>(n) < bytes.size();
  return static_cast<int>(n);
}

int TerminalGuard::Read(char* buffer, int size) {
  for (;;) {
    ssize_t n = read(in_, buffer, static_cast<std::size_t>(size));
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    return -1;
  }
}

bool TerminalGuard::Wait(Clock::time_point deadline) {
  auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) left = Clock::duration::zero();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  pollfd pfd{in_, POLLIN, 0};
  int r = ppoll(&pfd, 1, &ts, nullptr);
  if (r > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(pfd.revents & POLLIN))
    return false;
  return true;
}

void TerminalGuard::Size(int& cols, int& rows) const {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) != 0) {
    cols = rows = 0;
    return;
  }
  cols = ws.ws_col;
  rows = ws.ws_row;
}

int TerminalGuard::TakeQuitSignal() {
  ProcessSignals* signals = ProcessSignals::Owner();
  return signals ? signals->TakeQuit() : 0;
}
bool TerminalGuard::TakeSuspend() {
  ProcessSignals* signals = ProcessSignals::Owner();
  return signals && signals->TakeSuspend();
}
bool TerminalGuard::TakeContinued() {
  ProcessSignals* signals = ProcessSignals::Owner();
  return signals && signals->TakeContinued();
}
bool TerminalGuard::TakeResized() {
  ProcessSignals* signals = ProcessSignals::Owner();
  return signals && signals->TakeResized();
}

}  // namespace zorb
