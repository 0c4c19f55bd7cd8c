// The high-score table as text, and the front end's use of a store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/HighScoreStore.h"
#include "frontend/HighScoreText.h"
#include "game/Game.h"
#include "tests/FrontEndTestSupport.h"

namespace zorb {
namespace {

// A table of ten different scores with initials that need every kind of writing.
HighScoreTable Sample() {
  // Entries are numbered from 1. Only the first four are replaced, so entries 5 to 10 keep the
  // starting score of zero and three blanks, which the expected text below relies on.
  HighScoreTable t = StartingHighScores();
  t[1] = {"ABC", "12345678"};
  // A quote and a backslash would end or garble a quoted field, so the text must write each with a
  // backslash before it.
  t[2] = {"a\"\\", " 9999999"};
  // The length is given because the first character is a NUL: without it the string would be built
  // as a C string and come out empty.
  t[3] = {std::string("\0\x82\xff", 3), " 0001000"};
  // The same score as the entry above, so the round trip also shows that equal neighbours count as
  // being in order.
  t[4] = {"x  ", " 0001000"};
  return t;
}

std::string Entries(const std::vector<std::string>& lines) {
  std::string text = "zorbling high scores 1\n";
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

std::vector<std::string> TenLines() { return std::vector<std::string>(10, " 0000000 \"   \""); }

// Compares the written text byte for byte before reading it back, so a writer and a reader that
// share the same mistake cannot hide it.
TEST(HighScoreText, PrintsAReadableTableAndReadsBackEveryCharacter) {
  std::string text = HighScoreText(Sample());
  std::string expected =
      "zorbling high scores 1\n"
      "12345678 \"ABC\"\n"
      " 9999999 \"a\\\"\\\\\"\n"
      " 0001000 \"\\x00\\x82\\xff\"\n"
      " 0001000 \"x  \"\n";
  for (int i = 5; i <= 10; ++i) expected += " 0000000 \"   \"\n";
  EXPECT_EQ(text, expected);
  HighScoreParse back = ParseHighScoreText(text);
  // Stops here on failure, since the comparisons below mean nothing for a table that was not read.
  ASSERT_EQ(back.result, HighScoreParse::kOk) << back.why;
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(back.table[i].Initials, Sample()[i].Initials) << i;
    EXPECT_EQ(back.table[i].ScoreText, Sample()[i].ScoreText) << i;
  }
}

TEST(HighScoreText, AcceptsOnlyWhatTheGameCouldHaveMade) {
  auto with = [](int entry, const std::string& line) {
    std::vector<std::string> lines = TenLines();
    lines[entry - 1] = line;
    return Entries(lines);
  };
  struct Case {
    std::string text;
    std::string why;  // empty: accepted
  };
  // A doubled backslash puts an escape into the text itself, while "\x82" is one raw byte. The
  // escapes \x41\x42 followed by CD decode to four characters, so the limit of three counts
  // decoded characters and not written ones.
  const Case cases[] = {
      {Entries(TenLines()), ""},
      {with(1, " 0000050 \"AB\""), ""},  // fewer initials are filled up with blanks
      {with(1, " 0000050 \"\\x41\\x42CD\""), "line 2: more than three initials"},
      {with(1, " 0000050 \"\\q\""),
       "line 2: the initials hold an escape other than \\\", \\\\ and \\xHH"},
      {with(1, " 0000050 \"\\x4\""),
       "line 2: the initials hold an escape other than \\\", \\\\ and \\xHH"},
      {with(1, " 0000050 \"\x82\""),
       "line 2: the initials hold a character that must be written as \\xHH"},
      {with(1, " 0000050 ABC"), "line 2: the initials are not in double quotes"},
      {with(1, "00000050 \"ABC\""), "line 2: the score is not a blank and 7 digits, nor 8 digits"},
      {with(1, " 000005 \"ABC\""), "line 2: the score is not a blank and 7 digits, nor 8 digits"},
      {with(1, "-0000050 \"ABC\""), "line 2: the score is not a blank and 7 digits, nor 8 digits"},
      {with(3, " 0000050 \"ABC\""), "line 4: the score is greater than the one above it"},
      {with(1, " 0000050 \"ABC\"\r"), "line 2: the initials are not in double quotes"},
      {Entries(std::vector<std::string>(9, " 0000000 \"   \"")), "line 11: fewer than ten entries"},
      {Entries(std::vector<std::string>(11, " 0000000 \"   \"")), "line 12: more than ten entries"},
      {Entries(TenLines()) + "\n", "line 12: more than ten entries"},
      {"zorbling high scores\n", "line 1: not a high-score table"},
      {"zorbling high scores x\n", "line 1: not a high-score table"},
      {"zorbling high scores 12\n", "a table of version 12, which this program does not know"},
      // Any version but 1 is another version, however it is written and whatever follows.
      {"zorbling high scores 1x\n", "a table of version 1x, which this program does not know"},
      {"zorbling high scores 1.1\n", "a table of version 1.1, which this program does not know"},
      {"zorbling high scores 99999999999\n",
       "a table of version 99999999999, which this program does not know"},
      {"zorbling high scores 2\n" + std::string(2000, 'x'),
       "a table of version 2, which this program does not know"},
      {"zorbling high scores 2", "a table of version 2, which this program does not know"},
  };
  for (const Case& c : cases) {
    HighScoreParse r = ParseHighScoreText(c.text);
    EXPECT_EQ(r.result == HighScoreParse::kOk, c.why.empty()) << c.text;
    EXPECT_EQ(r.why, c.why) << c.text;
    if (r.result != HighScoreParse::kOk) {
      // A refused text must give back the starting table. Several cases hold a valid score of 50
      // before their bad initials, and this would catch a reader that left it in the table.
      EXPECT_EQ(r.table[1].ScoreText, " 0000000");
    }
  }
  HighScoreParse shorter = ParseHighScoreText(with(1, " 0000050 \"AB\""));
  EXPECT_EQ(shorter.table[1].Initials, "AB ");
  // The reason's wording alone would not show that another version has a result of its own, apart
  // from a malformed table.
  for (const char* other : {"zorbling high scores 2\n", "zorbling high scores 1.1\n",
                            "zorbling high scores 99999999999\n"})
    EXPECT_EQ(ParseHighScoreText(other).result, HighScoreParse::kUnknownVersion) << other;
}

TEST(HighScoreText, InsertionKeepsEqualScoresAboveAndDropsTheTenth) {
  HighScoreTable t = StartingHighScores();
  // Fills the table with AAA at 1000 down to JJJ at 100, in steps of 100, so the initials show
  // where each entry has moved.
  for (int i = 1; i <= 10; ++i)
    t[i] = {std::string(3, static_cast<char>('A' + i - 1)),
            ScoreTextOf(static_cast<float>((11 - i) * 100))};
  // An entry must beat the tenth to get in. A result of 0 means it has no place, and the table
  // stays as it was.
  EXPECT_EQ(InsertHighScore(t, {"new", ScoreTextOf(100)}), 0);  // equal to the tenth
  EXPECT_EQ(t[10].Initials, "JJJ");
  // 700 equals the fourth entry, DDD, so the new one goes below it to place 5. EEE to III move
  // down one place and JJJ drops out.
  EXPECT_EQ(InsertHighScore(t, {"new", ScoreTextOf(700)}), 5);
  EXPECT_EQ(t[4].Initials, "DDD");
  EXPECT_EQ(t[5].Initials, "new");
  EXPECT_EQ(t[6].Initials, "EEE");
  EXPECT_EQ(t[10].Initials, "III");
  // Eight digits leave no room for the leading blank, so this checks that such a score still ranks
  // above the seven-digit ones.
  EXPECT_EQ(InsertHighScore(t, {"top", ScoreTextOf(12'000'000)}), 1);
}

// A store that holds a table of its own and adds to it an entry another program made.
struct OtherProgramsStore : HighScoreStore {
  HighScoreTable held = StartingHighScores();
  std::vector<HighScoreEntry> added;
  HighScoreTable Load() override { return held; }
  HighScoreTable Add(const HighScoreEntry& entry) override {
    added.push_back(entry);
    // Runs before the caller's entry goes in, as if another program had written to the store after
    // Load. The returned table then differs from the one the front end already holds.
    InsertHighScore(held, {"OTH", ScoreTextOf(5000)});
    InsertHighScore(held, entry);
    return held;
  }
};

TEST(HighScoreStoreUse, TheTableComesFromTheStoreAndEveryEntryGoesToIt) {
  test::KeyedBackend backend;
  Console con(backend);
  Game game(con);
  FrontEnd g(game);
  OtherProgramsStore store;
  g.scores = &store;
  // Must be set before StartUp, which is where the front end takes its table from the store.
  store.held[1] = {"OLD", ScoreTextOf(900)};
  backend.Type(1, "x");
  EXPECT_EQ(StartUp(g), Screen::FrontEndEntry);
  EXPECT_EQ(g.fe.HighScores[1].Initials, "OLD");

  g.s.Score = 300;
  // Polls are counted from the console's start, so the keys for the insertion are placed relative
  // to the count reached by now.
  long long start = con.Polls();
  // Two letters and a CR: the entry is finished early and its third initial becomes a blank.
  backend.Type(start + 2, "ZZ\r");
  backend.stopAfter = start + 10;
  ASSERT_EQ(FrontEndEntry(g), Screen::HighScoreInsertion);
  EXPECT_EQ(HighScoreInsertion(g), Screen::Attract);
  // Exactly one entry may reach the store, and the lines below index it.
  ASSERT_EQ(store.added.size(), 1u);
  EXPECT_EQ(store.added[0].Initials, "ZZ ");
  EXPECT_EQ(store.added[0].ScoreText, " 0000300");
  // The table is now the store's, with the other program's entry in it.
  EXPECT_EQ(g.fe.HighScores[1].Initials, "OTH");
  // The scores 5000, 900 and 300 give places 1, 2 and 3. Inserted into the table loaded at the
  // start, the new entry would have been second, so a place worked out without the store's answer
  // fails here.
  EXPECT_EQ(g.fe.HighScores[2].Initials, "OLD");
  EXPECT_EQ(g.fe.HighScores[3].Initials, "ZZ ");
  // The line lit on the next board is the new entry's place in that table.
  EXPECT_EQ(g.fe.NewestEntry, 3);
}

}  // namespace
}  // namespace zorb
