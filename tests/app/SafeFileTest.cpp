// The safe writer's file put in place by a quitting signal, whenever it comes: here during the
// sync of the commit, which this test binary slows down by raising the signal from inside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Armed to remove, a signal takes the temporary file with it and leaves the target as it was;
// armed again to rename, the same file is put in place.
TEST(SafeFile, AQuitSignalBeforeThereIsAnythingToKeepRemovesTheTemporaryFile) {
  std::string pattern = ::testing::TempDir() + "zorbling-remove-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string dir = pattern, target = dir + "/r.zs";
  for (bool renamedAfter : {false, true}) {
    SCOPED_TRACE(renamedAfter ? "armed to rename after" : "armed to remove");
    std::ofstream(target) << "old\n";
    pid_t pid = fork();
    if (pid == 0) {
      SignalOwner signals;
      ReplacingFile file;
      std::string why;
      if (!file.Open(target, why)) _exit(90);
      file.RemoveOnQuitSignals();
      std::fputs("the new recording\n", file.File());
      std::fflush(file.File());
      if (renamedAfter) file.RenameOnQuitSignals();
      raise(SIGTERM);
      _exit(91);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(Slurp(target), renamedAfter ? "the new recording\n" : "old\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"r.zs"});
  }
  fs::remove_all(dir);
}

// Only what is certainly a killed writer's temporary file goes: by its name, its owner, its kind
// and what it holds. Here a writer's whole text is any text that starts with "ours".
TEST(SafeFile, TheSweepRemovesOnlyThisUsersTemporariesThatHoldAWritersText) {
  std::string pattern = ::testing::TempDir() + "zorbling-sweep-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string dir = pattern, target = dir + "/t";
  auto old = [&](const std::string& name) {
    timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 120, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  auto file = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    old(name);
  };
  struct Case {
    std::string name;
    std::function<void(const std::string&)> make;
    bool goes;
  };
  auto text = [&](std::string bytes) {
    return [&, bytes](const std::string& name) { file(name, bytes); };
  };
  std::vector<Case> cases = {
      {".t.a1B2c3", text("ours, whole"), true},
      {".t.Zz9Zz9", text(""), true},
      {".t.backup", text("someone's notes"), false},
      {".t.toobig", text("ours" + std::string(100, '!')), false},
      {".t.linked",
       [&](const std::string& name) {
         file("elsewhere", "ours, whole");
         ASSERT_EQ(symlink("elsewhere", (dir + "/" + name).c_str()), 0);
         old(name);
       },
       false},
      {".t.hard00",
       [&](const std::string& name) {
         file("kept", "ours, whole");
         ASSERT_EQ(link((dir + "/kept").c_str(), (dir + "/" + name).c_str()), 0);
       },
       false},
      {".t.fifo00",
       [&](const std::string& name) {
         ASSERT_EQ(mkfifo((dir + "/" + name).c_str(), 0600), 0);
         old(name);
       },
       false},
  };
  // Another user's file in a shared folder stays too; only root can make one here.
  if (geteuid() == 0)
    cases.push_back({".t.other0",
                     [&](const std::string& name) {
                       file(name, "ours, whole");
                       ASSERT_EQ(lchown((dir + "/" + name).c_str(), 65534, 65534), 0);
                     },
                     false});
  for (const Case& c : cases) c.make(c.name);
  auto whole = [](std::string_view t) { return t.substr(0, 4) == "ours"; };
  int expected = static_cast<int>(
      std::count_if(cases.begin(), cases.end(), [](const Case& c) { return c.goes; }));
  EXPECT_EQ(RemoveStaleTemporaries(target, std::chrono::minutes(1), {64, whole}), expected);
  for (const Case& c : cases) {
    struct stat st {};
    EXPECT_EQ(lstat((dir + "/" + c.name).c_str(), &st) != 0, c.goes) << c.name;
  }
  for (const char* kept : {"elsewhere", "kept"}) EXPECT_TRUE(fs::exists(dir + "/" + kept));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zorb
