// An environment's snapshot holds the whole game: read back into another environment, every
// field of the game's state, the page and the pass count are those of the original, at every
// moment of whole games, and both go on alike.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "python/Environment.h"

namespace zorb::agent {
namespace {

void ExpectSame(const Environment& a, const Environment& b) {
  ASSERT_EQ(a.Started(), b.Started());
  EXPECT_EQ(a.Running(), b.Running());
  EXPECT_EQ(a.Terminated(), b.Terminated());
  EXPECT_EQ(a.EpisodeSeed(), b.EpisodeSeed());
  if (!a.Started()) return;
  EXPECT_TRUE(a.State() == b.State()) << "at pass " << a.Passes();
  EXPECT_EQ(a.Page(), b.Page());
  EXPECT_EQ(a.Passes(), b.Passes());
}

Environment Restored(const Environment& env) {
  std::string bytes;
  env.Save(bytes);
  Environment copy(Settings{}, 99);
  std::string_view in = bytes;
  copy.Load(in);
  EXPECT_TRUE(in.empty());
  return copy;
}

TEST(Snapshot, ReadBackItIsTheGameAtEveryMoment) {
  struct Case {
    std::uint32_t seed;
    Settings settings;
  };
  Settings sound;
  sound.sound = true;
  sound.continuousFire = false;
  Settings skip;
  skip.frameskip = 3;
  for (const Case& c : {Case{1, Settings{}}, Case{424242, sound}, Case{0xFFFFFF, skip}}) {
    SCOPED_TRACE(c.seed);
    Environment env(c.settings, c.seed);
    ExpectSame(env, Restored(env));
    env.Reset();
    std::mt19937 pick(c.seed);
    int snapshots = 0;
    for (int step = 0; env.Running(); ++step) {
      env.Step(static_cast<int>(pick() % kActions));
      if (step % 23 != 0) continue;
      Environment copy = Restored(env);
      ExpectSame(env, copy);
      ++snapshots;
      // Both go on alike for a while (the original on a copy of its own, to go on after).
      Environment ahead = Restored(env);
      std::mt19937 same(static_cast<std::uint32_t>(step));
      for (int k = 0; k < 30 && ahead.Running(); ++k) {
        const int a = static_cast<int>(same() % kActions);
        const StepResult x = ahead.Step(a), y = copy.Step(a);
        ASSERT_EQ(x.reward, y.reward);
        ASSERT_EQ(x.terminated, y.terminated);
      }
      ExpectSame(ahead, copy);
      if (HasFailure()) return;
    }
    EXPECT_GT(snapshots, 20);
    ExpectSame(env, Restored(env));
    EXPECT_EQ(Restored(env).Recording(), env.Recording());
  }
}

}  // namespace
}  // namespace zorb::agent
