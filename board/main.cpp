// zorbling-board: the score board. Parses the command line, opens the database and serves
// until SIGINT, SIGTERM or SIGHUP, which a thread of its own waits for (no handler is
// installed: the signals are blocked in every thread and taken with sigwait).
#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "board/Board.h"
#include "board/BoardOptions.h"
#include "board/Store.h"
#include "console/TextEscapes.h"

namespace {

constexpr int kExitStopped = 0;
constexpr int kExitCannotListen = 1;
constexpr int kExitBadCommandLine = 2;
constexpr int kExitDatabase = 3;

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "zorbling-board: %s\n", message.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zorb::board;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = ParseBoardOptions(args, error);
  if (!options) return Fail(kExitBadCommandLine, error);
  if (options->help) {
    std::fputs(BoardUsage().c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 5;
  }
  if (options->version) {
    std::puts("zorbling-board " ZORBLING_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 5;
  }
  std::string db = options->db;
  if (db.empty()) {
    db = DefaultDatabase();
    if (db.empty())
      return Fail(kExitBadCommandLine,
                  "neither XDG_STATE_HOME nor HOME is set: name the database with --db");
    // The default's folder is made when missing, private to the user as the game's state is.
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(db).parent_path();
    std::filesystem::create_directories(folder, ec);
    if (ec)
      return Fail(kExitDatabase,
                  "cannot make " + zorb::Printable(folder.string()) + ": " + ec.message());
  }

  // Every thread made from here on has the quitting signals blocked; one of them takes them.
  sigset_t quitting;
  sigemptyset(&quitting);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&quitting, sig);
  sigset_t blocked = quitting;
  sigaddset(&blocked, SIGPIPE);  // a client gone away is an error of the write, not the end
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);

  std::unique_ptr<Store> store;
  try {
    store = OpenStore(db);
  } catch (const StoreError& e) {
    return Fail(kExitDatabase, e.what());
  }
  Board board(*store, options->settings);
  if (!board.Bind(error)) return Fail(kExitCannotListen, error);
  const auto& s = options->settings;
  std::string where = s.host.find(':') != std::string::npos ? "[" + s.host + "]" : s.host;
  // The PostgreSQL URL may hold a password: it is never printed.
  std::fprintf(stderr, "zorbling-board: listening on http://%s:%d/ (%s)\n",
               zorb::Printable(where).c_str(), board.Port(),
               IsPostgresUrl(db) ? "PostgreSQL" : ("SQLite " + zorb::Printable(db)).c_str());
  std::fflush(stderr);

  std::atomic<bool> served{false};
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&quitting, &sig);
    // Stop may come before the server has started to listen: it is asked until it ends.
    while (!served) {
      board.Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  board.Serve();
  served = true;
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return kExitStopped;
}
