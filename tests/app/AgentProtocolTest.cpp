// The lines a bot plays with: the wait that ends at game over, the seed of the next game and
// the observe line, run through the program as a headless run runs them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "app/Session.h"
#include "console/ExitStatus.h"
#include "frontend/Observation.h"
#include "game/StateReport.h"
#include "headless/ScriptRunner.h"
#include "tests/GameFixture.h"
#include "tests/MemoryFile.h"

namespace zorb {
namespace {

struct RunResult {
  int status = 0;
  std::string out, err, recording;
};

// Runs the whole program on a script, as --headless --script does; with record, the run is
// recorded too.
RunResult RunScript(const std::string& text, bool record = false) {
  char dir[] = "/tmp/zorbling-agent-XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  const std::string script = std::string(dir) + "/run.zs", recording = std::string(dir) + "/rec.zs";
  std::FILE* f = std::fopen(script.c_str(), "w");
  std::fputs(text.c_str(), f);
  std::fclose(f);
  Options options;
  options.headless = true;
  options.noScores = true;
  options.script = script;
  options.maxSteps = 10'000'000;
  if (record) options.record = recording;
  Session session;
  std::string error;
  int status = 0;
  RunResult r;
  EXPECT_TRUE(session.Prepare(options, error, status)) << error;
  test::MemoryFile out, err;
  r.status = Play(session, nullptr, Pacing{}, out.File(), err.File());
  r.out = out.Text();
  r.err = err.Text();
  if (record) {
    std::ifstream in(recording);
    r.recording.assign(std::istreambuf_iterator<char>(in), {});
    std::remove(recording.c_str());
  }
  std::remove(script.c_str());
  rmdir(dir);
  return r;
}

// The JSON objects of the lines that start with word, in order.
std::vector<nlohmann::json> Objects(const std::string& out, const std::string& word) {
  std::vector<nlohmann::json> found;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    std::string line = out.substr(at, end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    if (line.rfind(word + " {", 0) == 0)
      found.push_back(nlohmann::json::parse(line.substr(word.size() + 1)));
  }
  return found;
}

// The score shown on the status line of a `dump hex` page: the digits in row 1, columns 1 to 8.
long long ShownScore(const std::string& out) {
  std::size_t at = out.find("hex passes=");
  EXPECT_NE(at, std::string::npos);
  std::string row1 = out.substr(out.find('\n', at) + 1, 8 * 5);  // "ccaa " a cell
  long long score = 0;
  for (int col = 0; col < 8; ++col) {
    int code = std::stoi(row1.substr(col * 5, 2), nullptr, 16);
    if (code >= '0' && code <= '9') score = score * 10 + (code - '0');
  }
  return score;
}

constexpr const char* kToTheGame = "clock 0\ntype \"x\"\nwait 3 polls\n";

TEST(GameOverWait, EndsAtTheFrontEndsFirstPollWithTheFinalScore) {
  struct Case {
    const char* what;
    const char* answers;  // the space bar, then sound and continuous fire
    const char* keys;     // held through the game
    bool scores;          // whether the game scores, and so enters the high-score table
  };
  const Case cases[] = {
      {"continuous fire: points, then the initials entry", " ny", "", true},
      {"fire held on the left edge", " nn", "hold capslock numlock\n", true},
      {"no shot at all: no points, straight to the title board", " nn", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r =
        RunScript(std::string(kToTheGame) + "type \"" + c.answers +
                  "\"\nseed 4242\nwait 1 passes\nobserve\n" + c.keys +
                  "wait 100000000 passes or poll\nstate\nobserve\ndump hex\nwait 1 polls\n"
                  "observe\n");
    ASSERT_EQ(r.status, kExitOk) << r.err;
    auto states = Objects(r.out, "state");
    auto seen = Objects(r.out, "observe");
    ASSERT_EQ(states.size(), 1u);
    ASSERT_EQ(seen.size(), 3u);
    const nlohmann::json& start = seen[0];
    const nlohmann::json& over = seen[1];
    const nlohmann::json& after = seen[2];
    EXPECT_EQ(start["screen"], "game");
    EXPECT_EQ(start["over"], 0);
    EXPECT_EQ(start["lives"], 3);
    // No poll is made during a game: the wait ended at the first one after it.
    EXPECT_EQ(over["polls"], start["polls"].get<int>() + 1);
    EXPECT_GT(over["passes"], 100);
    EXPECT_EQ(over["screen"], "game");
    EXPECT_EQ(over["over"], 1);
    EXPECT_EQ(over["lives"], 0);
    // The score as the page shows it, the points of the last pass included.
    EXPECT_EQ(states[0]["Score"], ShownScore(r.out));
    EXPECT_EQ(over["Score"], states[0]["Score"]);
    EXPECT_EQ(states[0]["Score"].get<long long>() > 0, c.scores);
    EXPECT_EQ(after["screen"], c.scores ? "entry" : "title");
    EXPECT_EQ(after["Score"], states[0]["Score"]);
  }
}

TEST(GameOverWait, OnlyCountsPassesWhileAGameRuns) {
  // Before a game it ends at once, at the next poll; in a game it counts passes.
  RunResult r = RunScript(std::string(kToTheGame) +
                          "wait 5 passes or poll\nstate\ntype \" ny\"\nwait 1 passes\n"
                          "wait 25 passes or poll\nstate\n");
  ASSERT_EQ(r.status, kExitOk) << r.err;
  auto states = Objects(r.out, "state");
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0]["polls"], 4);
  EXPECT_EQ(states[0]["passes"], 0);
  EXPECT_EQ(states[1]["passes"], 26);
}

TEST(SeedLine, ChoosesTheNextGameWhateverTheClockSays) {
  auto game = [](const char* clock, const char* seed) {
    RunResult r =
        RunScript(std::string("clock ") + clock + "\ntype \"x\"\nwait 3 polls\ntype \" ny\"\n" +
                  seed + "wait 1 passes\nhold capslock\nwait 600 passes\nstate\n");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    auto states = Objects(r.out, "state");
    EXPECT_EQ(states.size(), 1u);
    nlohmann::json s = states.empty() ? nlohmann::json{} : states[0];
    s.erase("polls");  // the screens before the game are not the same length
    s.erase("Paused");
    return s.dump();
  };
  EXPECT_EQ(game("5", "seed 99\n"), game("41", "seed 99\n"));
  EXPECT_NE(game("5", "seed 99\n"), game("5", "seed 100\n"));
  EXPECT_NE(game("5", "seed 99\n"), game("5", ""));
  // The highest seed works as well as the lowest.
  EXPECT_EQ(game("0", "seed 16777215\n"), game("59", "seed 16777215\n"));
}

TEST(SeedLine, IsUsedUpByOneGameAndRecorded) {
  // Game after game in one run: the second game follows the clock again.
  const std::string script = std::string(kToTheGame) +
                             "type \" ny\"\nseed 31337\nwait 1 passes\n"
                             "wait 100000000 passes or poll\nwait 1 polls\ntype \"AB\\r\"\n"
                             "wait 4 polls\nobserve\ntype \" ny\"\nwait 1 passes\nobserve\n"
                             "wait 100 passes\nstate\n";
  RunResult r = RunScript(script, true);
  ASSERT_EQ(r.status, kExitOk) << r.err;
  auto seen = Objects(r.out, "observe");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["screen"], "title");
  EXPECT_EQ(seen[1]["screen"], "game");
  EXPECT_EQ(seen[1]["over"], 0);
  EXPECT_NE(r.recording.find("\nseed 31337\n"), std::string::npos) << r.recording;
  EXPECT_EQ(r.recording.find("seed", r.recording.find("seed 31337") + 1), std::string::npos);
  // The recording replays exactly.
  RunResult again = RunScript(r.recording);
  EXPECT_EQ(again.status, kExitOk) << again.err;
}

TEST(Observation, NamesEveryScreenAsItComesUp) {
  RunResult r = RunScript(
      "observe\nwait 1 polls\nobserve\ntype \"x\"\nwait 2 polls\nobserve\n"
      "type \"i\"\nwait 1 polls\nwait 1 polls\nobserve\ntype \" \"\nwait 1 polls\n"
      "wait 1 polls\nobserve\ntype \"ny\"\nwait 1 passes\nobserve\n");
  ASSERT_EQ(r.status, kExitOk) << r.err;
  auto seen = Objects(r.out, "observe");
  std::vector<std::string> screens;
  for (const auto& o : seen) screens.push_back(o["screen"]);
  EXPECT_EQ(screens, (std::vector<std::string>{"notice", "notice", "title", "instructions",
                                               "options", "game"}));
}

struct ObservationFixture : testing::GameFixture {
  nlohmann::json Observe() {
    FrontEnd front(g);
    front.shown = Shown::Game;
    std::string text = ObserveJson(front);
    // Everything the state line has comes first, as it has it.
    std::string state = StateJson(g);
    EXPECT_EQ(text.substr(0, state.size() - 1), state.substr(0, state.size() - 1));
    return nlohmann::json::parse(text);
  }
};

TEST(Observation, ReadsTheBlocksAndTheirDamageFromThePage) {
  ObservationFixture f;
  f.StartOnBlankPage();
  struct Case {
    int row, col, code;
    int role;  // the palette role of the cell's colour
    char shown;
  };
  const Case cases[] = {
      {2, 1, CellBlock, PalBlock, '3'},
      {10, 20, CellBlockCracked, PalBlock, '2'},
      {24, 40, CellBlockCrumbled, PalBlock, '1'},
      {5, 5, CellBlock, PalMarkedBlock, 'C'},
      {5, 6, CellBlockCracked, PalMarkedBlock, 'B'},
      {25, 1, CellBlockCrumbled, PalMarkedBlock, 'A'},
      {7, 7, CellZorbHead, PalZorb, '.'},
      {8, 8, CellSnail, PalMarkedBlock, '.'},
  };
  for (const Case& c : cases) f.Put(CellOffset(c.row, c.col), c.code, f.Pal(c.role));
  // A block code on the status line is text, not a block.
  f.Put(CellOffset(1, 30), CellBlock, f.Pal(PalBlock));
  std::string blocks = f.Observe()["blocks"];
  ASSERT_EQ(blocks.size(), 1000u);
  std::string want(1000, '.');
  for (const Case& c : cases) want[(c.row - 1) * 40 + c.col - 1] = c.shown;
  EXPECT_EQ(blocks, want);
}

TEST(Observation, GivesEachSegmentsHeadFlagAndDirection) {
  ObservationFixture f;
  f.StartOnBlankPage();
  CrawlerState& c = f.g.s.crawler;
  struct Case {
    int slot, pos, glyph, stepX, stepY, vdir;
    int head, step;  // what the observation must say
  };
  const Case cases[] = {
      {1, CellOffset(3, 10), CellZorbHead, 2, 0, 80, 1, 2},
      {2, CellOffset(3, 9), CellZorbBody, -2, 0, 80, 0, -2},
      {3, CellOffset(20, 1), CellZorbHead, 0, 80, 80, 1, 80},
      {4, CellOffset(19, 3), CellZorbBody, 0, -80, -80, 0, -80},
      {5, Parked, CellZorbHead, 2, 0, 80, 0, 0},
  };
  for (const Case& k : cases) {
    c.SegPos[k.slot] = static_cast<i16>(k.pos);
    c.SegGlyph[k.slot] = static_cast<i16>(k.glyph);
    c.SegStepX[k.slot] = static_cast<i16>(k.stepX);
    c.SegStepY[k.slot] = static_cast<i16>(k.stepY);
    c.SegVDir[k.slot] = static_cast<i16>(k.vdir);
  }
  f.g.s.Wave = 7;
  f.g.s.BlastersLeft = 5;
  nlohmann::json o = f.Observe();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.slot);
    EXPECT_EQ(o["SegPos"][k.slot - 1], k.pos);
    EXPECT_EQ(o["SegHead"][k.slot - 1], k.head);
    EXPECT_EQ(o["SegStep"][k.slot - 1], k.step);
    EXPECT_EQ(o["SegVDir"][k.slot - 1], k.pos == Parked ? 0 : k.vdir);
  }
  EXPECT_EQ(o["Wave"], 7);
  EXPECT_EQ(o["lives"], 5);
  EXPECT_EQ(o["screen"], "game");
}

TEST(Observation, CountsTheWavesOfAGameFromOne) {
  testing::GameFixture f;
  f.StartOnBlankPage();
  EXPECT_EQ(f.g.s.Wave, 1);
  EndWave(f.g);
  EndWave(f.g);
  EXPECT_EQ(f.g.s.Wave, 3);
  f.g.s.BlastersLeft = 2;
  LoseBlaster(f.g);  // a lost blaster replays the same wave
  EXPECT_EQ(f.g.s.Wave, 3);
  f.StartOnBlankPage();  // and the next game starts from the first again
  EXPECT_EQ(f.g.s.Wave, 1);
}

}  // namespace
}  // namespace zorb
