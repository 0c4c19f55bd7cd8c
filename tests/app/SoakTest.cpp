// A seeded random player holds and releases random keys, with and without continuous fire,
// for as many games as it takes, and after every pass the game must still keep its promises.
// The number of passes comes from ZORBLING_SOAK_PASSES: one million by default, ten million in
// the sanitizer test preset (about half a minute). A longer soak:
//   ZORBLING_SOAK_PASSES=100000000 build-asan/tests/zorbling_tests --gtest_filter='Soak.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "frontend/FrontEndState.h"
#include "game/Game.h"

namespace zorb {
namespace {

class SoakBackend : public Backend {
 public:
  void PassStarting(Console&) override {}
  void PollStarting(Console&) override {}
  std::string TimeOfDay() override {
    return seconds < 10 ? "00:00:0" + std::to_string(seconds) : "00:00:" + std::to_string(seconds);
  }
  int seconds = 0;
};

std::int64_t SoakPasses() {
  const char* v = std::getenv("ZORBLING_SOAK_PASSES");
  return v ? std::atoll(v) : 1'000'000;
}

// What must hold after every pass of a game in progress. Returns "" or what broke.
std::string BrokenInvariant(const Game& g) {
  const GameState& s = g.s;
  const auto& page = g.con.Screen().Bytes();
  int shots = 0;
  for (int off = 0; off < kPageBytes; off += 2) shots += page[off] == CellShot;
  if (shots > 1) return "more than one shot on the page";
  if (s.ShotActive == 0 && shots != 0) return "a shot on the page with none in flight";
  for (int i = 1; i <= kPaletteSize; ++i) {
    if (s.Palette[i] < 1 || s.Palette[i] > 15) return "a palette entry outside 1..15";
    for (int j = 1; j < i; ++j)
      if (s.Palette[i] == s.Palette[j]) return "two equal palette entries";
  }
  if (s.BlastersLeft < 1 || s.BlastersLeft > 7) return "BlastersLeft outside 1..7";
  if (s.SpareIconPos != 16 + 2 * (s.BlastersLeft - 1)) return "SpareIconPos off its count";
  for (int k = 1; k <= 12; ++k) {
    int p = s.crawler.SegPos[k];
    if (s.crawler.SegDead[k] == 0 && !(p >= 80 && p <= 1998) && !(p >= 2000 && p <= 2078))
      return "a live segment off the page at " + std::to_string(p);
  }
  return "";
}

TEST(Soak, RandomPlayerKeepsTheInvariants) {
  const std::int64_t passes = SoakPasses();
  std::mt19937 rng(20261222);
  SoakBackend backend;
  Console con(backend);
  Game g(con);
  FrontEndState fe;
  auto newGame = [&] {
    backend.seconds = static_cast<int>(rng() % 60);
    ClearForFrontEnd(g.s, fe);  // as the front end does between games
    g.s.ContinuousFire = static_cast<i16>(rng() % 2);
    g.s.SoundOn = static_cast<i16>(rng() % 2);
    SetUpGame(g);
  };
  newGame();
  int games = 1;
  std::uint8_t shift = 0, locks = 0;
  for (std::int64_t n = 0; n < passes; ++n) {
    if (rng() % 16 == 0) {  // now and then the player changes the keys held
      shift = static_cast<std::uint8_t>(rng() & 0x0F);
      locks = static_cast<std::uint8_t>(rng() & 0xF0);
    }
    con.SetShiftState(shift);
    con.SetLockKeysDown(locks);
    if (GamePass(g) == PassResult::GameOver) {
      newGame();
      ++games;
      continue;
    }
    std::string broken = BrokenInvariant(g);
    ASSERT_EQ(broken, "") << "after pass " << n << " of game " << games;
  }
  RecordProperty("games", games);
}

}  // namespace
}  // namespace zorb
