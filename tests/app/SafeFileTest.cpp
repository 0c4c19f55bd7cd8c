// The safe writer's file put in place by a quitting signal, whenever it comes: here during the
// sync of the commit, which this test binary slows down by raising the signal from inside it.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/SafeFile.h"
#include "app/Signals.h"

namespace {

// The signal the next sync raises before it syncs, 0 for none. Set in a child only.
volatile int gSignalDuringSync = 0;

}  // namespace

// Every fsync of this test binary comes here; it raises the chosen signal, then syncs.
extern "C" int fsync(int fd) {
  if (int sig = gSignalDuringSync) {
    gSignalDuringSync = 0;
    raise(sig);
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace zorb {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(SafeFile, AQuitSignalDuringTheFinalSyncPutsTheNewFileInPlace) {
  std::string pattern = ::testing::TempDir() + "zorbling-safe-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string dir = pattern, target = dir + "/r.zs";
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    std::ofstream(target) << "old\n";
    pid_t pid = fork();
    if (pid == 0) {
      SignalOwner signals;
      ReplacingFile file;
      std::string why;
      if (!file.Open(target, why)) _exit(90);
      std::fputs("the whole new recording\n", file.File());
      file.RenameOnQuitSignals();
      gSignalDuringSync = sig;
      file.Commit(why);
      _exit(91);  // the signal should have ended the program
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(Slurp(target), "the whole new recording\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"r.zs"});
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zorb
