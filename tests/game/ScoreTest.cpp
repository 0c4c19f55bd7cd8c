/*
 * Checks that ScoreTextOf gives eight characters: a blank and seven digits up to 9,999,999, eight
 * digits above, and 99999999 for 1e9.
 */
#include <gtest/gtest.h>

#include "game/Game.h"

namespace zorb {
namespace {

TEST(ScoreText, IsABlankAndSevenDigitsAndKeepsTextOrderPastTenMillion) {
  struct Case {
    float score;
    const char* text;
  };
  const Case cases[] = {{0, " 0000000"},          {1234, " 0001234"},       {9'999'999, " 9999999"},
                        {10'000'000, "10000000"}, {16'777'216, "16777216"}, {1e9f, "99999999"}};
  for (const Case& c : cases) EXPECT_EQ(ScoreTextOf(c.score), c.text) << c.score;
  // A blank sorts before '1', so comparing texts ranks the scores.
  EXPECT_GT(ScoreTextOf(10'000'000), ScoreTextOf(9'999'999));
  EXPECT_GT(ScoreTextOf(12'000'000), ScoreTextOf(10'000'001));
}

}  // namespace
}  // namespace zorb
