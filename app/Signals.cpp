#include "app/Signals.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace zorb {

namespace {

// What the handler reads: plain data, written outside it.
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE,  SIGILL,
                                 SIGABRT, SIGSYS, SIGXCPU, SIGXFSZ};

volatile sig_atomic_t gFlagQuit = 0;  // the quitting signals set gQuit
volatile sig_atomic_t gFlagJobs = 0;  // the job-control signals set their flags
// How long a quitting signal that came while the run started waits for the run to take it.
constexpr unsigned kMostHeldSeconds = 1;
volatile sig_atomic_t gHolding = 0;  // the run is starting: the first quitting signal is kept
volatile sig_atomic_t gHeld = 0;     // the one kept then, until it is taken
// The flags the handler sets. The loop takes each by exchanging it for 0 in one step: a signal
// whose handler runs between a read and a separate clearing (on another thread, or on this one
// after a preemption) would otherwise be lost, and its quit never come.
std::atomic<int> gQuit{0};
std::atomic<int> gSuspend{0};
std::atomic<int> gContinued{0};
std::atomic<int> gResized{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may use only lock-free atomics");
void (*volatile gOnQuit)() = nullptr;
// The owner's process: a child forked from it (to probe the display) meets a signal as if it had
// no owner, and never acts on the owner's files.
pid_t gOwnerPid = 0;
void (*volatile gOnCrash)() = nullptr;

// How the program found each signal, to give it back.
struct sigaction gFound[NSIG];
// Which signals have OnSignal installed now; Handle uses it to skip calls that change nothing.
bool gHandled[NSIG] = {};

bool IsOne(int sig, const int* begin, const int* end) {
  for (const int* s = begin; s != end; ++s)
    if (*s == sig) return true;
  return false;
}
template <std::size_t N>
bool IsOne(int sig, const int (&set)[N]) {
  return IsOne(sig, set, set + N);
}

// Ends the process as sig does by default, after the hook.
void DieOf(int sig) {
  // A signal is blocked while its handler runs, so without the unblocking below raise would only
  // leave it pending. Dying of the signal itself also lets the parent see which one it was.
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

void OnSignal(int sig) {
  int saved = errno;
  if (getpid() != gOwnerPid) {
    DieOf(sig);
  } else if (IsOne(sig, kCrashSignals)) {
    if (void (*hook)() = gOnCrash) hook();
    DieOf(sig);
  } else if (IsOne(sig, kQuitSignals) && (gFlagQuit || (gHolding && !gHeld))) {
    gQuit = sig;
    if (!gFlagQuit) {
      // Kept for a second at most: a start that is stuck (a write that waits on a full pipe)
      // still ends.
      gHeld = sig;
      alarm(kMostHeldSeconds);
    }
  } else if (sig == SIGALRM) {
    if (int held = gHeld; held && gHolding) {
      if (void (*hook)() = gOnQuit) hook();
      DieOf(held);
    }
  } else if (gFlagJobs && sig == SIGTSTP) {
    gSuspend = 1;
  } else if (gFlagJobs && sig == SIGCONT) {
    gContinued = 1;
  } else if (gFlagJobs && sig == SIGWINCH) {
    gResized = 1;
  } else if (IsOne(sig, kQuitSignals) || sig == SIGPIPE) {
    // Taken by no one, or a second one while the run starts: the end of the process.
    if (void (*hook)() = gOnQuit) hook();
    DieOf(sig);
  }
  errno = saved;
}

}  // namespace

SignalOwner::SignalOwner() {
  if (owner_) {
    std::fputs("zorbling: a second owner of the process's signals (a programming error)\n", stderr);
    std::abort();
  }
  owner_ = this;
  gOwnerPid = getpid();
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, nullptr, &gFound[sig]);
}

SignalOwner::~SignalOwner() {
  gFlagQuit = 0;
  gFlagJobs = 0;
  if (gHolding) alarm(0);
  gHolding = 0;
  gOnQuit = nullptr;
  gOnCrash = nullptr;
  Update();
  owner_ = nullptr;
  // A signal that came while the run started, and that the run never took, ends it now.
  if (int sig = gHeld; sig && gQuit == sig) DieOf(sig);
}

void SignalOwner::Handle(int sig, bool handled) {
  if (handled == gHandled[sig]) return;
  // A signal ignored when the program started (nohup, trap '' PIPE) stays ignored; the crash
  // signals are always caught, so that the terminal comes back.
  if (handled && gFound[sig].sa_handler == SIG_IGN && !IsOne(sig, kCrashSignals)) return;
  if (handled) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // Lets interrupted calls such as read resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
  } else {
    sigaction(sig, &gFound[sig], nullptr);
  }
  gHandled[sig] = handled;
}

void SignalOwner::Update() {
  for (int sig : kQuitSignals) Handle(sig, gFlagQuit || gHolding || gOnQuit);
  Handle(SIGPIPE, gOnQuit != nullptr);
  Handle(SIGALRM, gHolding != 0);
  for (int sig : kJobSignals) Handle(sig, gFlagJobs != 0);
  for (int sig : kCrashSignals) Handle(sig, gOnCrash != nullptr);
}

// The hook runs inside the handler, so it may use only async-signal-safe calls; null takes it
// away.
void SignalOwner::OnQuit(void (*hook)()) {
  gOnQuit = hook;
  Update();
}

void SignalOwner::HoldQuitSignals() {
  gHolding = 1;
  Update();
}

void SignalOwner::ActOnHeldQuit() {
  // Once the hold is over, a signal acts at once; one kept before acts now.
  gHolding = 0;
  alarm(0);
  if (int sig = gHeld; sig && !gFlagQuit) {
    if (void (*hook)() = gOnQuit) hook();
    DieOf(sig);
  }
  Update();
}

void SignalOwner::FlagSignals(bool jobControl) {
  // A quitting signal kept while the run started, or one that came as a flag and was not taken
  // yet (the window that failed to open, before the terminal takes over), stays for the loop to
  // take: only what concerns the terminal of the moment is forgotten.
  if (gHolding) alarm(0);
  gHolding = 0;
  gSuspend = 0;
  gContinued = 0;
  gResized = 0;
  gFlagQuit = 1;
  gFlagJobs = jobControl;
  Update();
}

void SignalOwner::UnflagSignals() {
  // A signal already flagged stays and can still be taken afterwards.
  gFlagQuit = 0;
  gFlagJobs = 0;
  Update();
}

int SignalOwner::TakeQuit() {
  int s = gQuit.exchange(0);
  if (s) gHeld = 0;
  return s;
}

bool SignalOwner::TakeSuspend() { return gSuspend.exchange(0) != 0; }

bool SignalOwner::TakeContinued() { return gContinued.exchange(0) != 0; }

bool SignalOwner::TakeResized() { return gResized.exchange(0) != 0; }

void SignalOwner::OnCrash(void (*hook)()) {
  gOnCrash = hook;
  Update();
}

void SignalOwner::StopProcess() {
  bool handled = gHandled[SIGTSTP];
  struct sigaction dfl {
  }, ours{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  // The default action goes in before the unblocking, so a SIGTSTP already pending stops the
  // process instead of setting the flag. gHandled is left alone, as the handler returns below.
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  // Continued.
  if (handled) sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace zorb
