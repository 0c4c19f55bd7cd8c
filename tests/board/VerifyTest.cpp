// Verification by replay: what it reports of each game a recording ends, and its verdict on bad
// recordings, which is the headless replay's own wherever the replay has one.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/Verify.h"
#include "game/State.h"
#include "python/Environment.h"
#include "tests/board/BoardTestSupport.h"

namespace zorb {
namespace {

using test::Record;

// The final state a recording checks at its end (its expect state line).
nlohmann::json FinalState(const std::string& recording) {
  std::size_t at = recording.rfind("expect state ");
  return nlohmann::json::parse(recording.substr(at + 13, recording.find('\n', at) - at - 13));
}

TEST(BoardVerify, ReportsEachGameAsItsStateShowsIt) {
  const std::string one = Record(test::kOneGame);
  Verification v = VerifyRecording(one);
  ASSERT_EQ(v.status, 0) << v.error;
  ASSERT_EQ(v.games.size(), 1u);
  const nlohmann::json end = FinalState(one);
  const VerifiedGame& g = v.games[0];
  EXPECT_EQ(g.score, end["Score"].get<std::int64_t>());
  EXPECT_GT(g.score, 0);
  // The game began with the run's first pass and no pass came after it.
  EXPECT_EQ(g.passes, end["passes"].get<std::int64_t>());
  EXPECT_EQ(g.initials, "ABC");
  EXPECT_GE(g.wave, 1);
  EXPECT_FALSE(g.sound);
  EXPECT_FALSE(g.continuousFire);
  EXPECT_FALSE(g.seeded);

  // The same first game, then a bot's game on a chosen seed with continuous fire.
  const std::string two = Record(test::kTwoGames);
  Verification w = VerifyRecording(two);
  ASSERT_EQ(w.status, 0) << w.error;
  ASSERT_EQ(w.games.size(), 2u);
  EXPECT_EQ(w.games[0].score, g.score);
  EXPECT_EQ(w.games[0].passes, g.passes);
  EXPECT_EQ(w.games[0].initials, "ABC");
  EXPECT_FALSE(w.games[0].seeded);
  const nlohmann::json end2 = FinalState(two);
  EXPECT_EQ(w.games[1].score, end2["Score"].get<std::int64_t>());
  EXPECT_EQ(w.games[0].passes + w.games[1].passes, end2["passes"].get<std::int64_t>());
  EXPECT_EQ(w.games[1].initials, "X");
  EXPECT_TRUE(w.games[1].seeded);
  EXPECT_TRUE(w.games[1].continuousFire);
  EXPECT_GT(w.steps, end2["passes"].get<std::int64_t>());
}

// An agent's episode, as the Python module records it, is a bot's game, as its environment saw
// it: the score its rewards add up to, its passes, its settings.
TEST(BoardVerify, TakesAnAgentsEpisodeForTheBotsTable) {
  agent::Settings settings;
  settings.frameskip = 4;
  agent::Environment env(settings);
  env.Reset(1234);
  double rewards = 0;
  for (int step = 0; env.Running(); ++step)
    rewards += env.Step((step * 7 + step / 13) % agent::kActions).reward;
  ASSERT_TRUE(env.Terminated());
  Verification v = VerifyRecording(env.Recording());
  ASSERT_EQ(v.status, 0) << v.error;
  ASSERT_EQ(v.games.size(), 1u);
  EXPECT_TRUE(v.games[0].seeded);
  EXPECT_GT(v.games[0].score, 0);
  EXPECT_EQ(v.games[0].score, static_cast<std::int64_t>(rewards));
  EXPECT_EQ(v.games[0].score, std::llround(env.State().Score));
  EXPECT_EQ(v.games[0].passes, env.Passes());
  EXPECT_TRUE(v.games[0].continuousFire);
  EXPECT_FALSE(v.games[0].sound);
  EXPECT_EQ(v.games[0].initials, "");
}

// Only ended games count: one the run leaves in play is none; one whose initials were not yet
// typed when the run ended counts, without initials.
TEST(BoardVerify, CountsOnlyGamesThatEnded) {
  struct Case {
    const char* name;
    std::string driving;
    std::size_t games;
  } cases[] = {
      {"in play",
       "clock 17\ntype \"x\"\nwait 3 polls\ntype \" nn\"\nwait 1 passes\nwait 500 passes\n", 0},
      {"at its initials",
       "clock 17\ntype \"x\"\nwait 3 polls\ntype \" nn\"\nwait 1 passes\nhold capslock\n"
       "wait 100000 passes or poll\nwait 1 polls\ntype \"AB\"\nwait 2 polls\n",
       1},
  };
  for (const Case& c : cases) {
    Verification v = VerifyRecording(Record(c.driving));
    EXPECT_EQ(v.status, 0) << c.name << ": " << v.error;
    ASSERT_EQ(v.games.size(), c.games) << c.name;
    if (c.games) {
      EXPECT_EQ(v.games[0].initials, "") << c.name;
    }
  }
}

// A recording made against a high-score table kept in a file carries that table as scores
// lines: it verifies as its replay does, the table set in memory only (the file is gone), and
// each game is its own, with the initials typed into that table, none when it made no entry.
TEST(BoardVerify, TakesARecordingThatCarriesItsTable) {
  auto table = [](const std::string& first, const std::string& rest) {
    std::string text = "zorbling high scores 1\n" + first;
    for (int i = 1; i < 10; ++i) text += rest;
    return text;
  };
  const std::int64_t score = VerifyRecording(Record(test::kOneGame)).games.at(0).score;
  struct Case {
    const char* name;
    std::string table;
    std::string initials;
  } cases[] = {
      {"room in the table", table(" 0012040 \"ZZZ\"\n", " 0000000 \"   \"\n"), "ABC"},
      {"no room in the table", table(" 9000000 \"QQQ\"\n", " 9000000 \"QQQ\"\n"), ""},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::WriteWhole(dir / "high-scores", c.table);
    test::WriteWhole(dir / "drive.zs", test::kOneGame);
    test::Ran made = test::Run({ZORBLING_PROGRAM, "--headless", "--script", dir / "drive.zs",
                                "--record", dir / "rec.zs", "--scores", dir / "high-scores"});
    ASSERT_EQ(made.status, 0) << c.name << ": " << made.err;
    const std::string recording = test::ReadWhole(dir / "rec.zs");
    ASSERT_NE(recording.find("\nscores "), std::string::npos) << c.name;
    test::fs::remove(dir / "high-scores");
    Verification v = VerifyRecording(recording);
    ASSERT_EQ(v.status, 0) << c.name << ": " << v.error;
    ASSERT_GE(v.games.size(), 1u) << c.name;
    EXPECT_EQ(v.games[0].score, score) << c.name;
    EXPECT_EQ(v.games[0].initials, c.initials) << c.name;
  }
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.rfind(from);
  if (at == std::string::npos) throw std::runtime_error("no '" + from + "' in the recording");
  return text.replace(at, from.size(), to);
}

// Everything wrong with a recording: refused with the replay's status and words, no game
// reported; where the headless replay has a verdict of its own, it is the same.
TEST(BoardVerify, RefusesBadRecordingsInTheReplaysWords) {
  const std::string good = Record(test::kOneGame);
  const std::string lastLine = good.substr(good.rfind("expect hex"));
  std::string junk;
  for (int i = 0; i < 512; ++i) junk += static_cast<char>((i * 73 + 11) & 0xFF);
  std::string score = "\"Score\":" + std::to_string(FinalState(good)["Score"].get<int>());
  struct Case {
    const char* name;
    std::string text;
    int status;
    std::string words;
    std::int64_t bound = kDefaultVerifyBound;
    bool replayAgrees = true;  // the headless replay gives the same status
  } cases[] = {
      {"junk bytes", junk, 2, "script line 1: "},
      {"an empty body", "", 2, "does not end with its two expect lines", kDefaultVerifyBound,
       false},
      {"its hex check edited", Replace(good, lastLine, "expect hex 00000000\n"), 4,
       "expected hex 00000000, found hex "},
      {"its state check edited", Replace(good, score, score + "0"), 4,
       "expected " + score.substr(1, 5) + "=" + score.substr(8) + "0, found "},
      {"its keys edited", Replace(good, "type \"B\"", "type \"D\""), 4, "expected hex "},
      {"cut before its checks", good.substr(0, good.rfind("expect state")), 2,
       "does not end with its two expect lines", kDefaultVerifyBound, false},
      {"cut inside its last line", good.substr(0, good.size() - 4), 2, "script line "},
      {"a screenshot line", Replace(good, "wait 1 polls\n", "screenshot x.png\nwait 1 polls\n"), 2,
       "a replay writes no files, so 'screenshot x.png' is refused"},
      {"waits past the bound", "clock 17\nwait 5000 polls\nexpect state {}\nexpect hex 00000000\n",
       3,
       "waits for more than the bound of 1000 polls and passes (--max-run-steps), so it is not run",
       1000, false},
      {"a game past the bound", good, 3,
       "the run was stopped at its bound of 1000 polls and passes (--max-run-steps)", 1000, false},
      // A wait for passes on the title board, where no pass comes: only the bound ends it.
      {"a run past the bound", "clock 17\nwait 1 passes\nexpect state {}\nexpect hex 00000000\n", 3,
       "the run was stopped at its bound of 50000 polls and passes (--max-run-steps)", 50000,
       false},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    Verification v = VerifyRecording(c.text, c.bound);
    EXPECT_EQ(v.status, c.status) << c.name << ": " << v.error;
    EXPECT_NE(v.error.find(c.words), std::string::npos) << c.name << ": " << v.error;
    EXPECT_TRUE(v.games.empty()) << c.name;
    EXPECT_EQ(v.error.find("zorbling: "), std::string::npos) << c.name;
    // Refused before it runs when its waits alone pass the bound; stopped at the bound else.
    if (c.status == 3) {
      EXPECT_LE(v.steps, c.bound + 1) << c.name;
    }
    if (c.words.find("not run") != std::string::npos) {
      EXPECT_EQ(v.steps, 0) << c.name;
    }
    if (!c.replayAgrees) continue;
    test::WriteWhole(dir / "case.zs", c.text);
    test::Ran r = test::Run({ZORBLING_PROGRAM, "--headless", "--replay", dir / "case.zs"});
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, "zorbling: " + v.error + "\n") << c.name;
  }
}

// Replays run side by side on many threads, as the board's pool runs them, and each gives what
// it gives alone.
TEST(BoardVerify, ReplaysOnManyThreadsAgree) {
  const std::string two = Record(test::kTwoGames);
  const Verification alone = VerifyRecording(two);
  ASSERT_EQ(alone.status, 0);
  std::vector<Verification> got(8);
  std::vector<std::thread> threads;
  for (auto& g : got) threads.emplace_back([&g, &two] { g = VerifyRecording(two); });
  for (auto& t : threads) t.join();
  for (const Verification& g : got) {
    ASSERT_EQ(g.status, 0);
    ASSERT_EQ(g.games.size(), alone.games.size());
    for (std::size_t i = 0; i < g.games.size(); ++i) {
      EXPECT_EQ(g.games[i].score, alone.games[i].score);
      EXPECT_EQ(g.games[i].passes, alone.games[i].passes);
      EXPECT_EQ(g.games[i].initials, alone.games[i].initials);
    }
  }
}

}  // namespace
}  // namespace zorb
