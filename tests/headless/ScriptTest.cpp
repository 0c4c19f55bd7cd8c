// The headless script language: what parses, what does not (and which line is blamed), and
// what the lines do to the keyboard, the clock and the output.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "headless/ScriptRunner.h"
#include "tests/MemoryFile.h"

namespace zorb {
namespace {

// Each text goes through ParseScript whole and must fail, blame the right line and carry some
// message. The exact wording of messages is pinned only in the tests further down.
TEST(ScriptParser, RejectsBrokenLinesNamingTheLine) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"jump", 1},
      {"\n\nclock 60", 3},
      {"clock", 1},
      {"clock 007", 1},
      {"clock -1", 1},
      {"clock 5 x", 1},
      {"type abc", 1},
      {"type \"abc", 1},
      {"type \"a\\q\"", 1},
      {"type \"\\x4\"", 1},
      {"type \"\\0\"", 1},
      {"type \"a\" b", 1},
      {"hold", 1},
      {"hold shift", 1},
      {"release all numlock", 1},
      {"# fine\nwait 0 polls", 2},
      {"wait 5", 1},
      {"wait 5 frames", 1},
      {"wait x polls", 1},
      {"wait 5 polls now", 1},
      {"dump glyphs", 1},
      {"state now", 1},
      {"Dump", 1},
      {"tones\ntones 2", 2},
      {"expect state {x}", 1},
      {"expect state {\"}", 1},
      {"expect state {\"a\":1,}", 1},
      {"wait 1234567890123456789 polls", 1},
      {"state\n\xef\xbb\xbfstate", 2},
      {"state\r\r", 1},
      {"wait 5 passes or", 1},
      {"wait 5 passes or polls", 1},
      {"wait 5 passes and poll", 1},
      {"wait 5 polls or poll", 1},
      {"wait 5 passes or poll now", 1},
      {"observe now", 1},
      {"seed", 1},
      {"seed -1", 1},
      {"seed 16777216", 1},
      {"seed 99999999999999999999", 1},
      {"seed 0x10", 1},
      {"seed 5 6", 1},
      {"scores", 1},
      {"scores 0012040 \"ABC\"", 1},
      {"scores 12040 \"ABC\" 0 \"\" 0 \"\" 0 \"\" 0 \"\" 0 \"\" 0 \"\" 0 \"\" 0 \"\" 0 \"\"", 1},
      {"scores 0012040 ABC", 1},
      {"scores 0012040 \"ABCD\"", 1},
      {"scores 0012040 \"A\\q\"", 1},
      {"scores 0012040 \"AB", 1},
  };
  for (const Case& c : cases) {
    // A fresh error for each case, so a line number or message left by an earlier one cannot
    // satisfy the checks.
    ScriptError error;
    EXPECT_FALSE(ParseScript(c.text, error)) << c.text;
    EXPECT_EQ(error.lineNumber, c.line) << c.text;
    EXPECT_FALSE(error.message.empty()) << c.text;
  }
}

// The table of words is what --help and the documents are checked against: each form it shows,
// its placeholders filled in, is a line the parser takes, and the forms reach every kind of line.
TEST(ScriptParser, EveryFormOfTheTableOfWordsIsALineItTakes) {
  // A word of a form that is not listed here, such as "polls", goes to the parser as it stands. A
  // new placeholder in the table of words therefore needs a sample here, and the sample must suit
  // every form that uses the placeholder.
  const std::pair<std::string_view, std::string_view> samples[] = {
      {"SS", "17"},
      {"\"TEXT\"", "\"x\""},
      {"KEY...", "alt numlock"},
      {"N", "3"},
      {"FILE", "a.png"},
      {"JSON", "{}"},
      {"CRC", "0123abcd"},
      {"TABLE",
       "0012040 \"ABC\" 0000950 \"x\\x82 \" 0000000 \"\" 0000000 \"\" 0000000 \"\" "
       "0000000 \"\" 0000000 \"\" 0000000 \"\" 0000000 \"\" 0000000 \"   \""},
  };
  std::set<ScriptLine::Kind> kinds;
  for (const ScriptWordInfo& w : ScriptWordTable()) {
    for (const char* form : w.forms) {
      // Null entries among the forms are skipped, as a string_view must not be built from a null
      // pointer.
      if (!form) continue;
      std::string line = w.word;
      std::string_view rest = form;
      // An empty form skips this loop and leaves the command word alone on the line.
      while (!rest.empty()) {
        std::size_t blank = rest.find(' ');
        std::string_view part = rest.substr(0, blank);
        for (const auto& [placeholder, sample] : samples)
          if (part == placeholder) part = sample;
        line += " " + std::string(part);
        // After the last word blank is npos, and npos + 1 wraps to 0: nothing would be removed and
        // the loop would never end. So the last word removes all that is left.
        rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
      }
      ScriptError error;
      std::optional<ScriptLine> parsed;
      // The optional is checked as well as the result, so a form that is accepted without yielding
      // a line fails too.
      EXPECT_TRUE(ParseScriptLine(line, 1, parsed, error) && parsed)
          << line << ": " << error.message;
      if (parsed) kinds.insert(parsed->kind);
    }
  }
  // This counts on the kinds being numbered from 0 without gaps and on Scores being the last. A
  // kind added after Scores is checked only once this bound moves.
  for (int k = 0; k <= static_cast<int>(ScriptLine::Kind::Scores); ++k)
    EXPECT_TRUE(kinds.count(static_cast<ScriptLine::Kind>(k))) << "no form gives kind " << k;
}

// Tabs and runs of blanks separate words as a single blank does, and blanks at a line's end are
// ignored. The two seeds are the ends of the accepted range, 0 and 2^24 - 1.
TEST(ScriptParser, ReadsTheLinesBotsPlayWith) {
  ScriptError error;
  auto s = ParseScript(
      "wait 7 passes or poll\nwait  3\tpasses  or  poll  \nobserve\nseed 0\nseed 16777215\n",
      error);
  ASSERT_TRUE(s) << error.message;
  ASSERT_EQ(s->lines.size(), 5u);
  EXPECT_EQ(s->lines[0].kind, ScriptLine::Kind::WaitPassesOrPoll);
  EXPECT_EQ(s->lines[0].number, 7);
  EXPECT_EQ(s->lines[1].kind, ScriptLine::Kind::WaitPassesOrPoll);
  EXPECT_EQ(s->lines[1].number, 3);
  EXPECT_EQ(s->lines[2].kind, ScriptLine::Kind::Observe);
  EXPECT_EQ(s->lines[3].kind, ScriptLine::Kind::Seed);
  EXPECT_EQ(s->lines[3].number, 0);
  EXPECT_EQ(s->lines[4].number, 16777215);
}

TEST(ScriptParser, TakesCrLfLineEndsAndAByteOrderMarkAtTheStart) {
  ScriptError error;
  // The byte order mark is a literal of its own because a hex escape swallows every hex digit
  // after it, and the "c" of "clock" is one.
  auto script = ParseScript(
      "\xef\xbb\xbf"
      "clock 17\r\nwait 2 polls\r\nexpect state {\"a\":[1,2]}\r\n",
      error);
  ASSERT_TRUE(script) << error.message;
  ASSERT_EQ(script->lines.size(), 3u);
  EXPECT_EQ(script->lines[0].number, 17);
  EXPECT_EQ(script->lines[1].number, 2);
  // The JSON is kept as the rest of the line, so a carriage return left on it would show up here.
  EXPECT_EQ(script->lines[2].text, "{\"a\":[1,2]}");
}

TEST(ScriptParser, LineNumbersPastTwoToTheThirtyOneStayWhole) {
  std::optional<ScriptLine> line;
  ScriptError error;
  EXPECT_TRUE(ParseScriptLine("wait 2 passes", 3'000'000'000, line, error));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->lineNumber, 3'000'000'000);
  // Five thousand million is past 32 unsigned bits too: cut to 32 bits it would come back as
  // 705032704.
  EXPECT_FALSE(ParseScriptLine("jump", 5'000'000'000, line, error));
  EXPECT_EQ(error.lineNumber, 5'000'000'000);
}

// A message quotes the script's words printably, so they cannot drive the terminal.
// A count takes up to 18 digits, and a message quotes up to 40 bytes of a word: one step
// either side of each.
TEST(ScriptParser, CountsAndQuotedWordsAtTheirLimits) {
  struct Case {
    std::string text;
    const char* message;  // "" when the line parses
  };
  const std::string word40(40, 'w');
  const Case cases[] = {
      {"wait 999999999999999999 polls", ""},
      {"wait 1000000000000000000 polls", "wait count 1000000000000000000 is too large"},
      {word40, "unknown command 'wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww'"},
      {word40 + "w", "unknown command 'wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww...'"},
  };
  for (const Case& c : cases) {
    ScriptError error;
    auto script = ParseScript(c.text, error);
    EXPECT_EQ(script.has_value(), *c.message == '\0') << c.text;
    // This holds for the lines that parse as well: success must leave the message empty.
    EXPECT_EQ(error.message, c.message) << c.text;
    if (script) {
      // Only the 18-digit count parses, so its value can stand here instead of in the table.
      EXPECT_EQ(script->lines.at(0).number, 999'999'999'999'999'999);
    }
  }
}

TEST(ScriptParser, MessagesQuoteTheScriptsWordsPrintably) {
  using namespace std::literals;
  ScriptError error;
  // Sent raw, these bytes are the sequence by which a terminal's window title is set; quoted, the
  // escape byte becomes the four characters \x1b.
  EXPECT_FALSE(ParseScript("x\x1b]0;pwned\x07"sv, error));
  EXPECT_EQ(error.message, "unknown command 'x\\x1b]0;pwned\\x07'");
}

TEST(ScriptParser, ReadsKeysWithTheirEscapes) {
  ScriptError error;
  // The ten keys are eight single bytes and two pairs. \0 starts a pair and takes the next byte,
  // which may itself be an escape: \0\x3b is the one key made of 0 and ';'.
  auto s = ParseScript(
      "  # comment\n\n\ttype  \"a\\r\\b\\t\\e\\\\\\\"\\x7f\\0H\\0\\x3b\"  \nclock 7\n", error);
  ASSERT_TRUE(s) << error.message;
  ASSERT_EQ(s->lines.size(), 2u);
  const auto& keys = s->lines[0].keys;
  ASSERT_EQ(keys.size(), 10u);
  const char* singles = "a\r\b\t\x1b\\\"\x7f";
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(keys[i].Is(singles[i])) << i;
  // The length is given because a string built from the literal alone would stop at its leading
  // zero byte.
  EXPECT_EQ(keys[8].Text(), std::string("\0H", 2));
  EXPECT_EQ(keys[9].Text(), std::string("\0;", 2));
  EXPECT_EQ(s->lines[1].number, 7);
  EXPECT_EQ(s->lines[1].lineNumber, 4);
}

// A console whose only backend is the script runner, with the output caught in memory.
struct ScriptedConsole {
  // The text must parse. Start runs the script up to its first wait, so what the opening lines do
  // is already in place when a test makes its first call.
  explicit ScriptedConsole(const char* text) {
    ScriptError error;
    auto script = ParseScript(text, error);
    EXPECT_TRUE(script) << error.message;
    runner = std::make_unique<ScriptRunner>(std::move(*script), out.File());
    con = std::make_unique<Console>(*runner);
    runner->Start(*con);
  }
  std::string Output() { return out.Text(); }
  // The order of these members matters: they are destroyed from last to first, so the console goes
  // before the runner it refers to, and the runner before the file it was given.
  test::MemoryFile out;
  std::unique_ptr<ScriptRunner> runner;
  std::unique_ptr<Console> con;
};

// ShiftState holds both the shift keys that are down (1 right, 2 left, 8 Alt) and the lock toggles
// (64 Caps Lock), while LockKeysDown holds only the lock keys physically down. Each BeginPass ends
// one wait and runs the lines up to the next.
TEST(ScriptRunner, HoldAndReleaseSetTheKeyboardBytes) {
  ScriptedConsole sc(
      "hold lshift alt capslock\nwait 1 passes\n"
      "hold capslock rshift\nwait 1 passes\n"
      "release capslock lshift\nwait 1 passes\n"
      "release all\nwait 1 passes\n");
  Console& con = *sc.con;
  EXPECT_EQ(con.ShiftState(), 2 | 8 | 64);
  EXPECT_EQ(con.LockKeysDown(), 64);
  con.BeginPass();  // holding Caps Lock again while it is held changes nothing
  EXPECT_EQ(con.ShiftState(), 1 | 2 | 8 | 64);
  EXPECT_EQ(con.LockKeysDown(), 64);
  con.BeginPass();  // the toggle stays on after the release
  EXPECT_EQ(con.ShiftState(), 1 | 8 | 64);
  EXPECT_EQ(con.LockKeysDown(), 0);
  // 80 is two toggles, 16 and 64, with no shift key down. "release all" must leave them as they
  // are.
  con.SetShiftState(80);
  con.BeginPass();
  EXPECT_EQ(con.ShiftState(), 80);
  EXPECT_FALSE(con.Stopped());
  con.BeginPass();
  EXPECT_TRUE(con.Stopped());  // the script has ended
}

TEST(ScriptRunner, TypedKeysFillTheQueueUpToFifteen) {
  // Seventeen letters are typed and the last two are dropped. The first poll ends the first wait;
  // the long second wait keeps the script from ending during the sixteen polls that empty the
  // queue.
  ScriptedConsole sc("type \"abcdefghijklmnopq\"\nwait 1 polls\nwait 100 polls\n");
  Console& con = *sc.con;
  std::string got;
  for (Key k = con.PollKey(); !k.Empty(); k = con.PollKey()) got += k.Text();
  EXPECT_EQ(got, "abcdefghijklmno");
}

TEST(ScriptRunner, WaitsRunTheirLinesBeforeThePollLooksAtTheQueue) {
  ScriptedConsole sc("wait 2 polls\ntype \"z\"\nclock 42\nwait 1 passes\ndump\n");
  Console& con = *sc.con;
  EXPECT_TRUE(con.PollKey().Empty());
  // The second poll completes the wait, so the key is typed and the clock set before that same
  // poll takes from the queue.
  EXPECT_TRUE(con.PollKey().Is('z'));
  EXPECT_EQ(con.TimeOfDay(), "00:00:42");
  con.PollKey();  // polls do not count towards a wait for passes
  EXPECT_EQ(sc.Output(), "");
  con.BeginPass();
  // rfind with position 0 looks only at the start of the text, so a result of 0 means the output
  // begins with this line.
  EXPECT_EQ(sc.Output().rfind("screen passes=1 polls=3\n", 0), 0u);
  EXPECT_TRUE(con.Stopped());
}

TEST(ScriptRunner, AWaitForPassesOrAPollEndsAtWhicheverComesFirst) {
  // The first wait ends on the poll after two of its three passes; the second ends on its two
  // passes with no further poll. So the dumps read 2 and 1, then 4 and 1.
  ScriptedConsole sc("wait 3 passes or poll\ndump\nwait 2 passes or poll\ndump\nwait 1 polls\n");
  Console& con = *sc.con;
  con.BeginPass();
  con.BeginPass();
  EXPECT_EQ(sc.Output(), "");
  con.PollKey();  // the poll ends the first wait before its third pass
  EXPECT_EQ(sc.Output().rfind("screen passes=2 polls=1\n", 0), 0u);
  con.BeginPass();
  con.BeginPass();  // the second wait's passes come first
  // The output still begins with the first dump, so the second is searched for instead of matched
  // at the start.
  EXPECT_NE(sc.Output().find("screen passes=4 polls=1\n"), std::string::npos);
}

TEST(ScriptRunner, ASeedLineChoosesTheNextGamesGenerator) {
  ScriptedConsole sc("seed 1234567\nwait 1 passes\n");
  Console& con = *sc.con;
  ASSERT_TRUE(con.ChosenGameSeed());
  EXPECT_EQ(*con.ChosenGameSeed(), 1234567u);
  con.Randomize(12);  // the title board's reseed leaves the choice alone
  EXPECT_TRUE(con.ChosenGameSeed());
  con.RandomizeForGame(12);
  EXPECT_EQ(con.GetRandomState(), 1234567u);
  EXPECT_FALSE(con.ChosenGameSeed());
  con.RandomizeForGame(12);  // used up: the next game follows the clock again
  // The clock's value sits above the low byte: with 12 the state lies between 3072 and 3327, and
  // the low byte is left unchecked.
  EXPECT_EQ(con.GetRandomState() >> 8, 12u);
}

TEST(ScriptRunner, TonesListsEachCallOnceInOrder) {
  // Listing the calls also empties the list, so the second "tones" reports 0.
  ScriptedConsole sc("wait 1 passes\ntones\nwait 1 passes\ntones\n");
  Console& con = *sc.con;
  con.Tone(37, 0);
  con.PlayTune("MB");
  con.Tone(300, 1);
  con.BeginPass();
  con.BeginPass();
  EXPECT_EQ(sc.Output(), "tones 3\ntone 37 0\nplay MB\ntone 300 1\ntones 0\n");
}

TEST(ScriptRunner, TonesKeepsOnlyTheLatestCallsUpToItsBound) {
  ScriptedConsole sc("wait 1 passes\ntones\n");
  Console& con = *sc.con;
  // One thousand calls too many push out the oldest thousand. Each call's frequency tells its
  // place: 100 to 1099 are gone and 1100 is the first one listed.
  const int calls = static_cast<int>(ScriptRunner::kTonesKept) + 1000;
  for (int i = 0; i < calls; ++i) con.Tone(100 + i, 0);
  con.BeginPass();
  std::string out = sc.Output();
  EXPECT_EQ(out.rfind("tones " + std::to_string(ScriptRunner::kTonesKept) + "\ntone 1100 0\n", 0),
            0u)
      << out.substr(0, 40);
  const std::string last = "tone " + std::to_string(100 + calls - 1) + " 0\n";
  // With the count and both ends right, the list holds the newest calls and has not merely stopped
  // taking more once full.
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

}  // namespace
}  // namespace zorb
