// Recording a run and replaying it: the replay checks itself with the recorded expect lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/HeldKeyNames.h"
#include "console/Recorder.h"
#include "frontend/FrontEnd.h"
#include "game/StateReport.h"
#include "headless/ScriptRunner.h"
#include "tests/MemoryFile.h"

namespace zorb {
namespace {

using test::MemoryFile;

struct RunResult {
  int status = 0;
  std::string recording;
};

// Runs the whole program under a script, optionally recording it.
RunResult RunScript(const std::string& text, bool record) {
  ScriptError error;
  auto script = ParseScript(text, error);
  EXPECT_TRUE(script) << error.message << " at line " << error.lineNumber;
  if (!script) return {2, ""};
  MemoryFile out, rec;
  ScriptRunner runner(std::move(*script), out.File());
  Game* game = nullptr;
  auto state = [&game] { return StateJson(*game); };
  Recorder recorder(runner, rec.File(), state);
  Console con(record ? static_cast<Backend&>(recorder) : runner);
  Game g(con);
  game = &g;
  runner.SetStateReporter(state);
  if (record)
    recorder.Begin(con, [&] { runner.Start(con); });
  else
    runner.Start(con);
  if (!con.Stopped()) RunProgram(g);
  if (record) recorder.Finish(con);
  return {con.ExitStatus(), rec.Text()};
}

const char* kSession =
    "clock 31\n"
    "wait 3 polls\ntype \"x\"\nwait 2 polls\ntype \" \"\nwait 1 polls\ntype \"y\"\n"
    "wait 1 polls\ntype \"n\"\n"
    "wait 20 passes\nhold capslock scrolllock\nwait 40 passes\nrelease scrolllock\n"
    "hold lshift\nwait 30 passes\nrelease all\nhold numlock alt\nwait 25 passes\n";

TEST(Recorder, ARecordedRunReplaysExactlyAndChecksItself) {
  RunResult live = RunScript(kSession, true);
  ASSERT_EQ(live.status, 0);
  EXPECT_NE(live.recording.find("clock 31\n"), std::string::npos);
  EXPECT_NE(live.recording.find("type \"x\"\n"), std::string::npos);
  EXPECT_NE(live.recording.find("hold scrolllock capslock"), std::string::npos);
  EXPECT_NE(live.recording.find("expect state {"), std::string::npos);
  EXPECT_NE(live.recording.find("expect hex "), std::string::npos);
  EXPECT_EQ(RunScript(live.recording, false).status, 0) << live.recording;
}

TEST(Recorder, KeysHeldOrReleasedBeforeTheFirstWaitAreRecordedToo) {
  for (int bit = 1; bit < 256; bit <<= 1) {
    std::string name = HeldKeyName(static_cast<std::uint8_t>(bit));
    SCOPED_TRACE(name);
    for (const std::string& before :
         {"hold " + name + "\n", "hold " + name + "\nrelease " + name + "\nhold " + name + "\n"}) {
      RunResult live = RunScript(before +
                                     "clock 17\ntype \"x\"\nwait 3 polls\ntype \" nn\"\n"
                                     "wait 800 passes\nrelease all\nwait 30 passes\n",
                                 true);
      ASSERT_EQ(live.status, 0);
      EXPECT_EQ(live.recording.rfind("hold " + name + "\n", 0), 0u) << live.recording;
      EXPECT_EQ(RunScript(live.recording, false).status, 0) << live.recording;
    }
  }
}

TEST(Recorder, AReplayAlteredByOneKeyFailsItsExpectLines) {
  RunResult live = RunScript(kSession, true);
  std::string altered = live.recording;
  auto at = altered.find("release scrolllock");
  ASSERT_NE(at, std::string::npos) << altered;
  altered.replace(at, std::string("release scrolllock").size(), "release capslock");
  EXPECT_EQ(RunScript(altered, false).status, 4);
}

TEST(Recorder, ARecordingCutShortStillReplaysToItsLastLine) {
  RunResult live = RunScript(kSession, true);
  std::string cut = live.recording.substr(0, live.recording.find("expect state"));
  EXPECT_EQ(RunScript(cut, false).status, 0);
}

// Between the script and the recorder: at one chosen step, before the step's own lines are
// carried out, takes what the recorder has written so far together with its Ending there.
class TakeAtStep : public Backend {
 public:
  TakeAtStep(Backend& inner, bool atPoll, std::int64_t step)
      : inner_(inner), atPoll_(atPoll), step_(step) {}
  void Attach(Recorder& recorder, MemoryFile& file) { recorder_ = &recorder, file_ = &file; }
  void PassStarting(Console& con) override {
    if (!atPoll_ && con.Passes() == step_) Take(con);
    inner_.PassStarting(con);
  }
  void PollStarting(Console& con) override {
    if (atPoll_ && con.Polls() == step_) Take(con);
    inner_.PollStarting(con);
  }
  void ClockAdvanced(Console& con) override { inner_.ClockAdvanced(con); }
  std::string TimeOfDay() override { return inner_.TimeOfDay(); }
  std::string taken;

 private:
  void Take(Console& con) { taken = file_->Text() + recorder_->Ending(con); }
  Backend& inner_;
  bool atPoll_;
  std::int64_t step_;
  Recorder* recorder_ = nullptr;
  MemoryFile* file_ = nullptr;
};

TEST(Recorder, TheRunSoFarWithItsEndingReplaysToThatStep) {
  struct Case {
    bool atPoll;
    std::int64_t step;
  };
  // A poll of the front end, the pass at which Caps Lock is first held, and two passes later on.
  for (Case c : {Case{true, 4}, Case{false, 21}, Case{false, 60}, Case{false, 101}}) {
    ScriptError error;
    auto script = ParseScript(kSession, error);
    ASSERT_TRUE(script);
    MemoryFile out, rec;
    ScriptRunner runner(std::move(*script), out.File());
    TakeAtStep take(runner, c.atPoll, c.step);
    Game* game = nullptr;
    auto state = [&game] { return StateJson(*game); };
    Recorder recorder(take, rec.File(), state);
    take.Attach(recorder, rec);
    Console con(recorder);
    Game g(con);
    game = &g;
    runner.SetStateReporter(state);
    runner.Start(con);
    if (!con.Stopped()) RunProgram(g);
    ASSERT_FALSE(take.taken.empty()) << c.step;
    std::string ends = c.atPoll ? " polls\nexpect state {" : " passes\nexpect state {";
    EXPECT_NE(take.taken.find(ends), std::string::npos) << take.taken;
    EXPECT_EQ(RunScript(take.taken, false).status, 0) << take.taken;
  }
}

// A script that changes held keys at a poll: the change must reach the recording at that poll,
// or the replay drifts (the blaster ends elsewhere) and fails its expect lines.
TEST(Recorder, KeysHeldAtAPollAreRecordedThere) {
  RunResult live = RunScript(
      "clock 17\ntype \"x\"\nwait 3 polls\nhold scrolllock\ntype \" nn\"\nwait 50 passes\n", true);
  ASSERT_EQ(live.status, 0);
  EXPECT_NE(live.recording.find("hold scrolllock"), std::string::npos) << live.recording;
  EXPECT_EQ(RunScript(live.recording, false).status, 0) << live.recording;
}

TEST(Recorder, QuotesKeysAsTheScriptLanguageReadsThem) {
  EXPECT_EQ(QuoteKey(Key::Char('a')), "a");
  EXPECT_EQ(QuoteKey(Key::Char('"')), "\\\"");
  EXPECT_EQ(QuoteKey(Key::Char('\\')), "\\\\");
  EXPECT_EQ(QuoteKey(Key::Char(13)), "\\r");
  EXPECT_EQ(QuoteKey(Key::Char(200)), "\\xc8");
  EXPECT_EQ(QuoteKey(Key::Extended(72)), "\\0H");
  EXPECT_EQ(QuoteKey(Key::Extended(0)), "\\0\\x00");
}

// Whatever key a recording types, its replay types the same key: every one-byte key and
// every extended key, quoted as the recorder writes it and read back by the script parser.
TEST(Recorder, EveryKeyItQuotesReadsBackAsTheSameKey) {
  std::vector<Key> keys;
  for (int b = 0; b < 256; ++b) {
    keys.push_back(Key::Char(static_cast<std::uint8_t>(b)));
    keys.push_back(Key::Extended(static_cast<std::uint8_t>(b)));
  }
  for (const Key& key : keys) {
    std::string line = "type \"" + QuoteKey(key) + "\"\n";
    ScriptError error;
    auto script = ParseScript(line, error);
    ASSERT_TRUE(script) << line << error.message;
    ASSERT_EQ(script->lines.size(), 1u) << line;
    ASSERT_EQ(script->lines[0].keys.size(), 1u) << line;
    const Key& back = script->lines[0].keys[0];
    EXPECT_EQ(back.len, key.len) << line;
    EXPECT_EQ(back.Text(), key.Text()) << line;
  }
}

TEST(ExpectLines, NameTheFirstDifferingField) {
  EXPECT_EQ(CompareStates("{\"a\":1,\"b\":[1,2]}", "{\"a\":1,\"b\":[1,2]}"), "");
  EXPECT_EQ(CompareStates("{\"a\":1,\"b\":[1,2],\"c\":3}", "{\"a\":1,\"b\":[1,3],\"c\":4}"),
            "expected b=[1,2], found b=[1,3]");
  EXPECT_EQ(CompareStates("{\"a\":1}", "{\"a\":1,\"b\":2}"), "expected nothing more, found b=2");
  // A huge value is quoted by its start only.
  const std::string huge = "{\"a\":\"" + std::string(100'000, 'x') + "\"}";
  for (const std::string& mismatch :
       {CompareStates(huge, "{\"a\":1}"), CompareStates("{\"a\":1}", huge),
        CompareStates(huge + "x", huge)}) {
    EXPECT_LT(mismatch.size(), 300u) << mismatch.substr(0, 300);
    EXPECT_NE(mismatch.find("xxx..."), std::string::npos) << mismatch.substr(0, 300);
  }
}

}  // namespace
}  // namespace zorb
