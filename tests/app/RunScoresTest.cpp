// The high-score table as a run sees it: a recorded run notes every table its file gives that a
// replay, which keeps the table in memory, would not hold, and a replay given those lines sees
// the same tables at the same moments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/RunScores.h"
#include "console/Recorder.h"
#include "frontend/HighScoreText.h"
#include "game/Game.h"
#include "headless/Script.h"
#include "tests/MemoryFile.h"
#include "tests/NullBackend.h"

namespace zorb {
namespace {

// A table file as another program shares it: it starts with a table of its own, and before
// each entry of ours goes in, the other program adds one.
class SharedFile : public HighScoreStore {
 public:
  explicit SharedFile(HighScoreTable start, bool othersPlay)
      : table_(start), othersPlay_(othersPlay) {}
  HighScoreTable Load() override { return table_; }
  HighScoreTable Add(const HighScoreEntry& entry) override {
    if (othersPlay_) InsertHighScore(table_, {"OTH", ScoreTextOf(5000)});
    InsertHighScore(table_, entry);
    return table_;
  }

 private:
  HighScoreTable table_;
  bool othersPlay_;
};

HighScoreTable Kept() {
  HighScoreTable t = StartingHighScores();
  InsertHighScore(t, {"ABC", ScoreTextOf(12040)});
  InsertHighScore(t, {"x\x82 ", ScoreTextOf(950)});
  InsertHighScore(t, {"\"\\ ", ScoreTextOf(12345678)});
  return t;
}

// The scores lines of a recording, read back as a replay's script reads them.
std::vector<ScriptLine> ScoresLines(const std::string& recording) {
  ScriptError error;
  auto script = ParseScript(recording, error);
  EXPECT_TRUE(script) << error.message << "\n" << recording;
  return script ? script->lines : std::vector<ScriptLine>{};
}

TEST(RunScores, ARecordingCarriesTheTablesItsFileGaveAndAReplaySeesThemAgain) {
  struct Case {
    const char* what;
    HighScoreTable start;
    bool othersPlay;
    std::size_t lines;  // scores lines in the recording
  };
  const Case cases[] = {
      {"a file with the starting table, played alone", StartingHighScores(), false, 0},
      {"a file with a table of its own", Kept(), false, 1},
      {"another program adds to it meanwhile", Kept(), true, 2},
  };
  const HighScoreEntry mine{"NEW", ScoreTextOf(3000)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedFile file(c.start, c.othersPlay);
    test::MemoryFile recording;
    testing::NullBackend inner;
    Recorder recorder(inner, recording.File(), [] { return std::string("{}"); });
    RunScores recorded(&file, &recorder);
    const HighScoreTable loaded = recorded.Load();
    const HighScoreTable added = recorded.Add(mine);
    EXPECT_EQ(HighScoreText(loaded), HighScoreText(c.start));

    std::vector<ScriptLine> lines = ScoresLines(recording.Text());
    ASSERT_EQ(lines.size(), c.lines) << recording.Text();
    // The replay: each line is carried out before the look at the table it was noted at.
    RunScores replayed(nullptr, nullptr);
    std::string why;
    std::size_t next = 0;
    auto take = [&] {
      if (next < lines.size()) {
        ASSERT_TRUE(replayed.SetNext(lines[next++].scores, why)) << why;
      }
    };
    take();
    EXPECT_EQ(HighScoreText(replayed.Load()), HighScoreText(loaded));
    if (c.lines == 2) take();
    EXPECT_EQ(HighScoreText(replayed.Add(mine)), HighScoreText(added));
  }
}

TEST(RunScores, ALineOfATableTheGameCouldNotMakeIsRefused) {
  const std::string zeros = R"( 0000000 "")";
  auto line = [&](const std::string& first, const std::string& second) {
    std::string text = "scores " + first + " " + second;
    for (int i = 3; i <= 10; ++i) text += zeros;
    return text;
  };
  struct Case {
    std::string line;
    std::string why;
  };
  const Case cases[] = {
      {line(R"(0000950 "A")", R"(0012040 "B")"),
       "scores: entry 2: the score is greater than the one above it"},
      {line(R"(01234567 "A")", R"(0000000 "")"),
       "scores: entry 1: the score is not a blank and 7 digits, nor 8 digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScriptError error;
    std::optional<ScriptLine> parsed;
    ASSERT_TRUE(ParseScriptLine(c.line, 1, parsed, error) && parsed) << error.message;
    RunScores scores(nullptr, nullptr);
    std::string why;
    EXPECT_FALSE(scores.SetNext(parsed->scores, why));
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(HighScoreText(scores.Load()), HighScoreText(StartingHighScores()));
  }
  // A run that keeps its table in a file never has it replaced by a line.
  SharedFile file(Kept(), false);
  RunScores scores(&file, nullptr);
  std::string why;
  ScriptError error;
  std::optional<ScriptLine> parsed;
  ASSERT_TRUE(ParseScriptLine(ScoresLine(StartingHighScores()), 1, parsed, error) && parsed);
  EXPECT_FALSE(scores.SetNext(parsed->scores, why));
  EXPECT_EQ(why,
            "a scores line sets a table kept in memory, and this run keeps its table in a file");
  EXPECT_EQ(HighScoreText(scores.Load()), HighScoreText(Kept()));
}

}  // namespace
}  // namespace zorb
