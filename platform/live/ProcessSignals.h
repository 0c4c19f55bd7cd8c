// The process's signals have one owner: the program (app/Signals.h), which knows what kind of
// run it is. A backend never installs a handler of its own; it asks the owner, through this
// interface, for what it needs while it runs, and gets nothing when there is no owner (a test
// of the backend alone).
#pragma once

namespace zorb {

class ProcessSignals {
 public:
  // The owner, or null when the process has none.
  static ProcessSignals* Owner() { return owner_; }

  // From now until UnflagSignals, SIGINT, SIGTERM, SIGHUP and SIGQUIT set a flag that the run's
  // loop takes, instead of ending the process; with jobControl, SIGTSTP, SIGCONT and SIGWINCH
  // set theirs too. A signal that was ignored when the program started stays ignored.
  virtual void FlagSignals(bool jobControl) = 0;
  virtual void UnflagSignals() = 0;
  // The flags, each cleared as it is taken, in one step with its reading, so that a signal that
  // comes meanwhile is taken next time. A quit not taken yet when the flags are given back is
  // still there when they are asked for again; the others start cleared.
  virtual int TakeQuit() = 0;  // the quitting signal that came, 0 if none did
  virtual bool TakeSuspend() = 0;
  virtual bool TakeContinued() = 0;
  virtual bool TakeResized() = 0;

  // From now on a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGXCPU, SIGXFSZ)
  // first runs hook, from the handler, then kills the process as the signal would have; hook
  // may make async-signal-safe calls only. Null gives the crash signals back.
  virtual void OnCrash(void (*hook)()) = 0;

  // Stops the process as a terminal stop would, and returns once it is continued.
  virtual void StopProcess() = 0;

 protected:
  ProcessSignals() = default;
  virtual ~ProcessSignals() = default;
  static ProcessSignals* owner_;
};

}  // namespace zorb
