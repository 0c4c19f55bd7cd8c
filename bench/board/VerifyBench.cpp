// zorbling_verify_bench: how fast the score board verifies a recording, beside the program's
// own headless replay of it, both in this process (no start-up of a program counted).
//
//   zorbling_verify_bench [--benchmark_...] RECORDING...
//
// For each recording: BM_HeadlessReplay runs `zorbling --headless --replay RECORDING` as the
// program does (its options, its session reading the file, Play with output dropped), and
// BM_VerifyRecording replays it as the board does (VerifyRecording of its text). Each reports
// game passes a second; a run that does not play as recorded stops the benchmark with its error.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/Session.h"
#include "app/Verify.h"

namespace {

std::int64_t LastPasses(const std::string& text) {
  std::size_t at = text.rfind("\"passes\":");
  return at == std::string::npos ? 0 : std::stoll(text.substr(at + 9));
}

void HeadlessReplay(benchmark::State& state, const std::string& path, std::int64_t passes) {
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    std::string error;
    auto options = zorb::ParseOptions({"--headless", "--replay", path}, error);
    zorb::Session session;
    int status = 0;
    if (!options || !session.Prepare(*options, error, status)) {
      state.SkipWithError(error.c_str());
      break;
    }
    status = zorb::Play(session, nullptr, zorb::Pacing{}, sink, sink);
    if (status != 0) {
      state.SkipWithError("the replay does not play as recorded");
      break;
    }
  }
  std::fclose(sink);
  state.counters["passes/s"] = benchmark::Counter(static_cast<double>(passes),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void Verify(benchmark::State& state, const std::string& text, std::int64_t passes) {
  for (auto _ : state) {
    zorb::Verification v = zorb::VerifyRecording(text);
    if (v.status != 0) {
      state.SkipWithError(v.error.c_str());
      break;
    }
    benchmark::DoNotOptimize(v.games.data());
  }
  state.counters["passes/s"] = benchmark::Counter(static_cast<double>(passes),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "Usage: zorbling_verify_bench [--benchmark_...] RECORDING...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    std::string path = argv[i];
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && text.empty()) {
      std::fprintf(stderr, "zorbling_verify_bench: cannot read %s\n", path.c_str());
      return 2;
    }
    std::int64_t passes = LastPasses(text);
    std::string name = path.substr(path.rfind('/') + 1);
    benchmark::RegisterBenchmark(("BM_HeadlessReplay/" + name).c_str(), HeadlessReplay, path,
                                 passes)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_VerifyRecording/" + name).c_str(), Verify, text, passes)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
