// What the board's tests share: temporary folders, programs run as children, recordings made by
// the game itself (a driving script run with --record), a real PostgreSQL server of the test's
// own on a Unix socket, and board processes on a loopback port.
#pragma once

#include <fcntl.h>
#include <glob.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zorb::test {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zb-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteWhole(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Starts argv with its standard output and error going to the files named (or /dev/null).
// In the folder cwd, when one is given.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::string& out = "/dev/null",
                   const std::string& err = "/dev/null", const std::string& cwd = "") {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// The exit status of a child (128 + N when the signal N ended it).
inline int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

struct Ran {
  int status = -1;
  std::string out, err;
};

inline Ran Run(const std::vector<std::string>& argv, const std::string& cwd = "") {
  TempDir dir;
  Ran r;
  pid_t pid = Spawn(argv, dir / "out", dir / "err", cwd);
  if (pid < 0) return r;
  r.status = Wait(pid);
  r.out = ReadWhole(dir / "out");
  r.err = ReadWhole(dir / "err");
  return r;
}

// The recording the game writes of a headless run of the driving script.
inline std::string Record(const std::string& driving) {
  TempDir dir;
  WriteWhole(dir / "drive.zs", driving);
  Ran r = Run(
      {ZORBLING_PROGRAM, "--headless", "--script", dir / "drive.zs", "--record", dir / "rec.zs"});
  if (r.status != 0) throw std::runtime_error("the driving script failed: " + r.err);
  return ReadWhole(dir / "rec.zs");
}

// Driving scripts: one game played with fire held, its initials typed; the same and then a second
// game on a chosen seed (a bot's game); and a game left unfinished when the run ends.
inline const std::string kOneGame = ReadWhole(ZORBLING_BOARD_FIXTURES "/one-game.zs");
inline const std::string kTwoGames = ReadWhole(ZORBLING_BOARD_FIXTURES "/two-games.zs");

// A PostgreSQL server of the test's own, in a temporary folder, listening on a Unix socket in
// that folder only. The server refuses to run as root: as root it runs as Debian's postgres
// user; as anyone else as that user.
class PgServer {
 public:
  // On failure says why (the test then skips, saying so).
  bool Start(std::string& why) {
    glob_t g{};
    if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) != 0 || g.gl_pathc == 0) {
      globfree(&g);
      why = "PostgreSQL's initdb is not installed (Debian's postgresql-15)";
      return false;
    }
    bin_ = fs::path(g.gl_pathv[g.gl_pathc - 1]).parent_path().string();
    globfree(&g);
    if (geteuid() == 0) {
      struct passwd* pw = getpwnam("postgres");
      if (!pw) {
        why = "running as root, and there is no postgres user to run the server as";
        return false;
      }
      if (chown(dir_.Path().c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        why = "cannot give the server's folder to the postgres user";
        return false;
      }
      prefix_ = {"runuser", "-u", "postgres", "--"};
    }
    Ran init = RunAs({bin_ + "/initdb", "-D", dir_ / "data", "-A", "trust", "-U", "zb", "-E",
                      "UTF8", "--locale=C", "--no-sync"});
    if (init.status != 0) {
      why = "initdb failed: " + init.out + init.err;
      return false;
    }
    return Resume(why);
  }
  ~PgServer() { Halt(); }
  // Stops the server at once, as a crash would, keeping its data.
  void Halt() {
    if (running_) RunAs({bin_ + "/pg_ctl", "-D", dir_ / "data", "-m", "immediate", "-w", "stop"});
    running_ = false;
  }
  // Starts it again on its data (after Halt).
  bool Resume(std::string& why) {
    Ran start = RunAs({bin_ + "/pg_ctl", "-D", dir_ / "data", "-l", dir_ / "log", "-w", "-o",
                       "-k " + dir_.Path().string() + " -c listen_addresses='' -F", "start"});
    if (start.status != 0) {
      why = "pg_ctl start failed: " + start.out + start.err + ReadWhole(dir_ / "log");
      return false;
    }
    running_ = true;
    return true;
  }
  // The database postgres as the user zb, over the socket in the server's folder.
  std::string Url() const { return "postgresql://zb@/postgres?host=" + dir_.Path().string(); }

 private:
  // In the server's own folder: the postgres user may not enter the one the test runs in.
  Ran RunAs(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), prefix_.begin(), prefix_.end());
    return Run(argv, dir_.Path().string());
  }
  TempDir dir_;
  std::string bin_;
  std::vector<std::string> prefix_;
  bool running_ = false;
};

// A zorbling-board process on a free loopback port.
class BoardProcess {
 public:
  BoardProcess() = default;
  BoardProcess(const BoardProcess&) = delete;
  BoardProcess& operator=(const BoardProcess&) = delete;
  ~BoardProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait(pid_);
    }
  }
  // Starts the board with these options and waits (at most 20 s) for its line saying where it
  // listens. On failure says why.
  bool Start(const std::vector<std::string>& options, std::string& why) {
    std::vector<std::string> argv = {ZORBLING_BOARD};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"--listen", "127.0.0.1:0"});
    pid_ = Spawn(argv, "/dev/null", log_ / "err");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      std::string err = ReadWhole(log_ / "err");
      std::size_t at = err.find("listening on http://127.0.0.1:");
      std::size_t end = at == std::string::npos ? at : err.find('/', at + 30);
      if (end != std::string::npos) {
        port_ = std::stoi(err.substr(at + 30, end - at - 30));
        return true;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        why = "the board ended: " + err;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    why = "the board did not say where it listens within 20 s";
    return false;
  }
  int Port() const { return port_; }
  // Sends sig and returns the exit status.
  int Stop(int sig = SIGTERM) {
    kill(pid_, sig);
    int status = Wait(pid_);
    pid_ = -1;
    return status;
  }
  std::string Errors() const { return ReadWhole(log_ / "err"); }

 private:
  TempDir log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace zorb::test
