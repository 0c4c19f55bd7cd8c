// The one owner of the process's signals: what it does for those who ask, what it gives back,
// and that it stays the only one.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Signals.h"

namespace zorb {
namespace {

namespace fs = std::filesystem;

sighandler_t HandlerOf(int sig) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return now.sa_handler;
}

TEST(Signals, ASecondOwnerIsAProgrammingError) {
  EXPECT_DEATH(
      {
        SignalOwner first;
        SignalOwner second;
      },
      "a second owner of the process's signals");
}

TEST(Signals, FlagsWhileAskedAndEverySignalGivenBackAfter) {
  // In a child, so that the test binary's own signals are left alone.
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_IGN);  // ignored when the program starts: stays so
    // What the crash signal had before (a sanitizer's handler, perhaps) is what it gets back.
    const sighandler_t crashBefore = HandlerOf(SIGSEGV);
    int failed = 0;
    {
      SignalOwner signals;
      EXPECT_EQ(ProcessSignals::Owner(), &signals);
      signals.FlagSignals(true);
      for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        raise(sig);
        if (signals.TakeQuit() != sig || signals.TakeQuit() != 0) failed |= 1;
      }
      raise(SIGWINCH);
      raise(SIGCONT);
      if (!signals.TakeResized() || !signals.TakeContinued() || signals.TakeSuspend()) failed |= 2;
      // A quit flagged and not taken before the flags were given back is taken once they are
      // asked for again (a window that could not open hands over to the terminal).
      raise(SIGTERM);
      signals.UnflagSignals();
      signals.FlagSignals(true);
      if (signals.TakeQuit() != SIGTERM) failed |= 128;
      signals.UnflagSignals();
      if (HandlerOf(SIGTERM) != SIG_DFL || HandlerOf(SIGWINCH) != SIG_DFL) failed |= 4;
      signals.OnQuit([] {});
      if (HandlerOf(SIGPIPE) != SIG_IGN || HandlerOf(SIGTERM) == SIG_DFL) failed |= 8;
      signals.OnQuit(nullptr);
      if (HandlerOf(SIGTERM) != SIG_DFL) failed |= 16;
      signals.OnCrash([] {});
      if (HandlerOf(SIGSEGV) == crashBefore) failed |= 32;
    }
    if (HandlerOf(SIGSEGV) != crashBefore || ProcessSignals::Owner() != nullptr) failed |= 64;
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A signal whose handler runs on another thread while the loop takes the flag (the window's
// SDL threads take signals too) must not be lost between the loop's reading of the flag and
// its clearing. One thread raises SIGTERM on itself, again and again, each time once the loop
// has taken the one before; the loop does nothing but take the flag, so the two meet inside
// the taking thousands of times. A signal lost there is never taken: the raiser gives up
// waiting for it after a second.
TEST(Signals, ASignalCaughtWhileTheFlagIsTakenIsNeverLost) {
  pid_t pid = fork();
  if (pid == 0) {
    constexpr int kSignals = 20000;
    SignalOwner signals;
    signals.FlagSignals(false);
    std::atomic<int> taken{0};
    std::atomic<int> lost{-1};
    std::thread raiser([&] {
      for (int k = 1; k <= kSignals; ++k) {
        pthread_kill(pthread_self(), SIGTERM);  // its handler runs on this thread
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (taken.load() < k) {
          if (std::chrono::steady_clock::now() > giveUp) {
            lost = k;
            return;
          }
        }
      }
      lost = 0;
    });
    while (lost.load() < 0)
      if (signals.TakeQuit() == SIGTERM) ++taken;
    raiser.join();
    _exit(lost.load() == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a signal was lost";
}

TEST(Signals, AQuitHookRunsAndThenTheSignalEndsTheProcess) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t pid = fork();
    if (pid == 0) {
      static int to;
      to = report[1];
      SignalOwner signals;
      signals.OnQuit([] { (void)!write(to, "h", 1); });
      raise(sig);
      _exit(90);
    }
    close(report[1]);
    char got = 0;
    EXPECT_EQ(read(report[0], &got, 1), 1) << strsignal(sig);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig);
  }
}

// While the run starts, a quitting signal is held: kept for the run to act on as it would on a
// later one, or the end of the process when a second comes, when the run says it is ready, or
// when no one takes it, or when it has waited a second.
TEST(Signals, AQuitSignalWhileTheRunStartsIsKeptForTheRun) {
  struct Case {
    const char* what;
    void (*then)(SignalOwner& signals, int sig);  // after the first signal came and was kept
    bool diesOfIt;                                // else it exits with 0
    bool hookRuns;
  };
  const Case cases[] = {
      {"a window or terminal takes it as a flag",
       [](SignalOwner& s, int sig) {
         s.FlagSignals(false);
         if (s.TakeQuit() != sig || s.TakeQuit() != 0) _exit(80);
         s.UnflagSignals();
       },
       false, false},
      {"a second one ends the process", [](SignalOwner&, int sig) { raise(sig); }, true, true},
      {"a headless run acts on it when ready", [](SignalOwner& s, int) { s.ActOnHeldQuit(); }, true,
       true},
      {"no one takes it: the owner's end is the process's", [](SignalOwner&, int) {}, true, false},
      {"a start stuck for more than a second ends by it",
       [](SignalOwner&, int) {
         for (int i = 0; i < 30; ++i) usleep(100'000);
         _exit(83);
       },
       true, true},
      {"a child of the process meets it as it would without an owner",
       [](SignalOwner&, int sig) {
         pid_t child = fork();
         if (child == 0) {
           raise(sig);
           _exit(81);
         }
         int status = 0;
         waitpid(child, &status, 0);
         if (!WIFSIGNALED(status) || WTERMSIG(status) != sig) _exit(82);
         raise(sig);  // the second in the owner's process
       },
       true, true},
  };
  for (const Case& c : cases) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(std::string(c.what) + ", " + strsignal(sig));
      int report[2];
      ASSERT_EQ(pipe(report), 0);
      pid_t pid = fork();
      if (pid == 0) {
        static int to;
        to = report[1];
        {
          SignalOwner signals;
          signals.OnQuit([] { (void)!write(to, "h", 1); });
          signals.HoldQuitSignals();
          raise(sig);
          (void)!write(to, "k", 1);  // kept: the process goes on
          c.then(signals, sig);
          signals.OnQuit(nullptr);
        }
        _exit(0);
      }
      close(report[1]);
      std::string said;
      char got = 0;
      while (read(report[0], &got, 1) == 1) said += got;
      close(report[0]);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_EQ(said, c.hookRuns ? "kh" : "k");
      if (c.diesOfIt)
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
      else
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }
}

// Once the hold is over without a signal, a quitting signal ends the process at once.
TEST(Signals, AfterTheHoldAQuitSignalActsAtOnce) {
  pid_t pid = fork();
  if (pid == 0) {
    SignalOwner signals;
    signals.HoldQuitSignals();
    signals.ActOnHeldQuit();
    raise(SIGTERM);
    _exit(90);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// Whether code calls one of the functions that install a signal handler.
bool InstallsAHandler(const std::string& code) {
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (const std::string name : {"sigaction", "signal", "sigset", "bsd_signal"}) {
    for (std::size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
      if (at > 0 && word(code[at - 1])) continue;
      std::size_t after = code.find_first_not_of(' ', at + name.size());
      if (after != std::string::npos && code[after] == '(') return true;
    }
  }
  return false;
}

// No code but the owner installs a handler: a second owner hiding in a backend fails here.
TEST(Signals, OnlyTheOwnerInstallsHandlers) {
  const fs::path root = ZORBLING_SOURCE_DIR;
  EXPECT_TRUE(InstallsAHandler("  sigaction(SIGINT, &sa, nullptr);"));
  EXPECT_TRUE(InstallsAHandler("std::signal (SIGTERM, f);"));
  EXPECT_FALSE(InstallsAHandler("int TakeQuitSignal();  ProcessSignals* s;"));
  std::vector<std::string> found;
  for (const char* layer :
       {"app", "board", "console", "headless", "game", "frontend", "data", "platform"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / layer)) {
      std::string ext = e.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      if (e.path() == root / "app/Signals.cpp") continue;
      std::ifstream in(e.path());
      int number = 0;
      for (std::string line; std::getline(in, line);) {
        ++number;
        std::string code = line.substr(0, line.find("//"));
        if (InstallsAHandler(code))
          found.push_back(fs::relative(e.path(), root).string() + ":" + std::to_string(number));
      }
    }
  }
  EXPECT_EQ(found, std::vector<std::string>{});
}

}  // namespace
}  // namespace zorb
