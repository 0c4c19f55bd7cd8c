// Taps and a hold against a real game in the window (bench/TapTrials.h): SDL key events pushed
// into SDL's queue from the typist's thread at the chosen moments, as the video driver does for
// a real key. Needs a display, or SDL_VIDEODRIVER=dummy.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>

#include "bench/TapTrials.h"
#include "platform/sdl/Window.h"

namespace zorb {
namespace {

void BM_TapsInTheWindow(benchmark::State& state) {
  bench::TapFigures figures;
  std::mt19937 rng(11);
  for (auto _ : state) {
    WindowBackend window;
    std::string why;
    if (!window.Open(WindowOptions{}, why)) return state.SkipWithError(why.c_str());
    Console con(window);
    Game g(con);
    window.SetPassReads([&g] { return PassReadsOf(&g); });
    auto key = [](bench::Side side, bool down) {
      SDL_Event e{};
      e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = side == bench::Side::Right ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_LEFT;
      SDL_PushEvent(&e);
    };
    auto began = std::chrono::steady_clock::now();
    bench::PlayTapTrial(g, key, true, rng, figures);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  }
  bench::ReportTapFigures(state, figures);
}
BENCHMARK(BM_TapsInTheWindow)->Iterations(6)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zorb
