// The one owner of the process's signals. The program makes it first thing, for the whole run;
// the window and the terminal ask it (platform/live/ProcessSignals.h) to turn the quitting
// signals into flags while they are open, the terminal asks it to put the terminal back on a
// crash, and the safe writer asks it to put a recording in place when a quitting signal ends a
// run. While the run starts it holds the quitting signals, so that one in the first moments ends
// the run as a later one would. It is the only code that installs a signal handler; a second
// owner is a programming error, which ends the program with a message.
#pragma once

#include <csignal>

#include "platform/live/ProcessSignals.h"

namespace zorb {

class SignalOwner final : public ProcessSignals {
 public:
  SignalOwner();
  ~SignalOwner() override;  // gives every signal back as it found it
  SignalOwner(const SignalOwner&) = delete;
  SignalOwner& operator=(const SignalOwner&) = delete;

  // The owner, or null when there is none.
  static SignalOwner* Current() { return static_cast<SignalOwner*>(Owner()); }

  // From now on a quitting signal that no one takes as a flag (SIGINT, SIGTERM, SIGHUP, SIGQUIT
  // and SIGPIPE) first runs hook, from the handler, then ends the process as the signal would
  // have; hook may make async-signal-safe calls only. Null gives those signals back.
  void OnQuit(void (*hook)());

  // While the run starts (before its files are made, until a window or a terminal flags the
  // quitting signals or a headless run takes them with ActOnHeldQuit), SIGINT, SIGTERM, SIGHUP
  // and SIGQUIT are held: the first is kept for the run to act on when it is ready, as it would
  // on one that came later; a second ends the process at once, after the quit hook, and so does
  // the kept one when the run has not taken it within a second (a start stuck in a write). A
  // signal kept and never taken ends the process when the owner goes, after everything else.
  void HoldQuitSignals();
  // Ends the hold: a quitting signal kept meanwhile ends the process now (after the quit hook),
  // and any later one at once, unless they are flagged.
  void ActOnHeldQuit();

  void FlagSignals(bool jobControl) override;
  void UnflagSignals() override;
  int TakeQuit() override;
  bool TakeSuspend() override;
  bool TakeContinued() override;
  bool TakeResized() override;
  void OnCrash(void (*hook)()) override;
  void StopProcess() override;

 private:
  // Installs the handler for sig, or gives sig back as the program found it.
  void Handle(int sig, bool handled);
  void Update();  // each signal handled exactly while someone asks for it
};

}  // namespace zorb
