// Owns the terminal while the program runs and gives it back exactly as it was found.
//
// Every change made to the terminal (raw mode, the alternate screen, the hidden cursor, the
// keyboard flags, focus reports) goes on an undo stack, and the undo steps run in reverse on
// every way out: a normal end, a quitting signal, a suspension. While it is open the process's
// signal owner (platform/live/ProcessSignals.h) turns the quitting, suspending, continuing and
// resizing signals into flags, which the program looks at from its own loop, with one
// exception: a fatal signal (a crash) writes the undo sequences and restores the terminal modes
// from the owner's handler, with nothing but async-signal-safe calls, and then dies of the same
// signal. The guard installs no handler of its own; without an owner the signals keep their
// defaults.
//
// One guard can be open at a time: signals belong to the whole process.
#pragma once

#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zorb {

class TerminalGuard {
 public:
  using Clock = std::chrono::steady_clock;

  TerminalGuard() = default;
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;
  ~TerminalGuard() { Close(); }

  // Takes the terminal: input read from in, output written to out (usually both the same
  // terminal), in raw mode (no echo, no line editing, no flow control, and Ctrl+C, Ctrl+Z and
  // Ctrl+\ arrive as keys, as they do under the keyboard protocol). Asks the signal owner for
  // the flags and the crash hook. On failure says why and changes nothing.
  bool Open(int in, int out, std::string& why);
  // Gives the terminal back and the signals to their owner. Safe to call twice.
  void Close();

  // Writes apply now and remembers undo for the way out.
  void Push(std::string_view apply, std::string_view undo);

  // Called on the normal ways out (closing, a suspension) once the undo steps are written and
  // before the terminal's modes go back: reads and drops what the terminal still sends, which
  // is the program's and not the shell's. Null: nothing is read.
  void SetDrain(std::function<void()> drain) { drain_ = std::move(drain); }

  // Restores the terminal, stops the process as a terminal stop would, and once it is
  // continued takes the terminal again with every change on the stack.
  void Suspend();
  // Raw mode again, in case something changed the terminal modes while the process was
  // stopped by a signal that cannot be caught.
  void Reassert();

  // Writes all of bytes, holding off SIGINT, SIGTERM and SIGQUIT meanwhile so that no escape
  // sequence is cut in half. False if the terminal is gone.
  bool Write(std::string_view bytes);
  // Writes what the terminal takes of bytes now, without waiting for it to take more (a slow
  // link): the number of bytes written, -1 if the terminal is gone. The rest is the caller's to
  // write later; if it never is (the program quits first), the undo steps begin by cancelling
  // the escape sequence cut short.
  int WriteSome(std::string_view bytes);
  // Reads what has arrived, without waiting: the number of bytes, 0 if none, -1 if the
  // terminal is gone.
  int Read(char* buffer, int size);
  // Waits until input arrives, a signal comes, or the deadline passes. False if the terminal
  // is gone.
  bool Wait(Clock::time_point deadline);

  // The terminal's size in columns and rows (0 if unknown).
  void Size(int& cols, int& rows) const;

  // The flags the handlers set, each cleared as it is taken.
  static int TakeQuitSignal();  // SIGINT, SIGTERM, SIGHUP or SIGQUIT, 0 if none came
  static bool TakeSuspend();    // SIGTSTP
  static bool TakeContinued();  // SIGCONT
  static bool TakeResized();    // SIGWINCH

 private:
  bool EnterRaw(std::string& why);
  void WriteUndo();
  void PublishUndo();  // copies the undo steps where the fatal-signal handler finds them

  struct Step {
    std::string apply, undo;
  };
  std::vector<Step> steps_;
  std::function<void()> drain_;
  int in_ = -1, out_ = -1;
  // The output terminal opened once more, non-blocking, by the program alone: the descriptor
  // it was given is shared with the shell, which must not find it non-blocking. -1 if the
  // terminal could not be opened by its name.
  int outOwn_ = -1;
  bool cut_ = false;  // the last WriteSome left part of its bytes unwritten
  bool open_ = false;
  bool raw_ = false;
  termios saved_{};
};

}  // namespace zorb
