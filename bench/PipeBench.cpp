// The live headless protocol from a C++ client: round trips of `wait 1 passes` + `state` through
// pipes, each answer read whole before the next line is sent.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

extern char** environ;

namespace {

// One run of the program, driven through its standard input and output.
class Client {
 public:
  // spin: the client reads without blocking, over and over, instead of sleeping until the
  // answer comes (one core busy, one wake-up fewer per round trip).
  explicit Client(bool spin) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char program[] = ZORBLING_PROGRAM;
    char headless[] = "--headless", script[] = "--script", dash[] = "-";
    char* argv[] = {program, headless, script, dash, nullptr};
    if (posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (spin) fcntl(from_, F_SETFL, fcntl(from_, F_GETFL) | O_NONBLOCK);
    // Into a game with continuous fire, fire held.
    Send("clock 17\ntype \"x\"\nwait 3 polls\ntype \" ny\"\nwait 1 passes\nhold capslock\n");
  }
  ~Client() {
    close(to_);
    close(from_);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  void Send(const char* text) {
    std::size_t n = std::strlen(text);
    if (write(to_, text, n) != static_cast<ssize_t>(n)) std::abort();
  }
  // Sends a round trip's lines and reads the answer line whole; returns its length.
  std::size_t RoundTrip() {
    Send("wait 1 passes\nstate\n");
    std::size_t got = 0;
    for (;;) {
      ssize_t n = read(from_, buffer_ + got, sizeof buffer_ - got);
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) std::abort();
      got += static_cast<std::size_t>(n);
      if (buffer_[got - 1] == '\n') return got;
    }
  }

 private:
  pid_t pid_ = 0;
  int to_ = -1, from_ = -1;
  char buffer_[1 << 16];
};

// A game held still lasts a few thousand passes; the run is started again, untimed, well before.
constexpr int kRoundTripsPerRun = 2000;

void BM_PipeRoundTrip(benchmark::State& state) {
  bool spin = state.range(0) != 0;
  auto client = std::make_unique<Client>(spin);
  int trips = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (++trips > kRoundTripsPerRun) {
      state.PauseTiming();
      client = std::make_unique<Client>(spin);
      trips = 1;
      state.ResumeTiming();
    }
    bytes += client->RoundTrip();
  }
  state.counters["round_trips/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_PipeRoundTrip)->Arg(0)->Arg(1)->ArgName("spin")->UseRealTime();

}  // namespace
