// The notice screen, FrontEndEntry, the instruction page, the options and the high-score
// entry, each driven by keys typed at chosen polls.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/FrontEndTestSupport.h"

namespace zorb {
namespace {

using test::AttrAt;
using test::KeyedBackend;
using test::RowText;

// One machine with the program on it. Tests that run several cases take a fresh one for each,
// as a console that has stopped stays stopped.
struct Rig {
  KeyedBackend backend;
  Console con{backend};
  Game game{con};
  FrontEnd g{game};
};

struct ScreensTest : ::testing::Test {
  std::optional<Rig> rig{std::in_place};
  KeyedBackend& backend = rig->backend;
  Console& con = rig->con;
  FrontEnd& g = rig->g;
  // A new machine in the place of the old one; the references above refer to the new one.
  void Fresh() { rig.emplace(); }
  long long Polls() const { return con.Polls(); }
  // The start-up, then FrontEndEntry with the score of a game just ended.
  Screen EnterFrontEnd(float score) {
    test::StartUpAtOnce(g, backend);
    g.s.Score = score;
    return FrontEndEntry(g);
  }
};

// --- The notice screen ---

TEST_F(ScreensTest, NoticePromptBandOfColoursRunsLeftwards) {
  std::vector<std::vector<int>> passes;
  backend.onPoll = [&](Console& c) {
    std::vector<int> colours;
    for (int col = 10; col <= 31; ++col) colours.push_back(AttrAt(c, 22, col));
    passes.push_back(colours);
  };
  backend.Type(3, "k");
  EXPECT_EQ(StartUp(g), Screen::FrontEndEntry);
  ASSERT_EQ(passes.size(), 3u);
  const std::vector<int> first = {1,  2,  3,  4, 5, 6, 7, 8, 9, 10, 11,
                                  12, 13, 14, 1, 2, 3, 4, 5, 6, 7,  8};
  const std::vector<int> second = {2,  3,  4, 5, 6, 7, 8, 9, 10, 11, 12,
                                   13, 14, 1, 2, 3, 4, 5, 6, 7,  8,  9};
  EXPECT_EQ(passes[0], first);
  EXPECT_EQ(passes[1], second);
  EXPECT_EQ(RowText(con, 22, 10, 31), "Press any key to begin");
  // The key that ends the notice is consumed.
  EXPECT_EQ(con.Keys().Size(), 0);
}

TEST_F(ScreensTest, NoticeGroupsEachTakeADrawnColour) {
  con.Rng().SetState(0);
  backend.seconds = 23;
  // The generator as start-up leaves it after reseeding: three colour draws in group order.
  Random draws;
  draws.SetState(0);
  draws.Randomize(23);
  int c1 = draws.Below(15) + 1, c2 = draws.Below(15) + 1, c3 = draws.Below(15) + 1;
  backend.Type(1, "x");
  StartUp(g);
  EXPECT_EQ(RowText(con, 3, 7, 14), "ZORBLING");
  EXPECT_EQ(AttrAt(con, 3, 7), c1);
  EXPECT_EQ(AttrAt(con, 4, 7), c1);
  EXPECT_EQ(AttrAt(con, 7, 7), c2);
  EXPECT_EQ(AttrAt(con, 10, 7), c2);
  EXPECT_EQ(RowText(con, 12, 9, 23), "Voreru Razoravi");
  EXPECT_EQ(AttrAt(con, 16, 9), c3);
  EXPECT_EQ(con.GetRandomState(), draws.State());
  // The rest of the page is the cleared page, 7 on 0.
  EXPECT_EQ(AttrAt(con, 1, 1), 7);
  EXPECT_EQ(con.ScreenCharAt(1, 1), ' ');
}

// --- FrontEndEntry ---

TEST(ClearForFrontEnd, ZeroesTheScalarsAndKeepsWhatTheGameHandsOver) {
  GameState s;
  FrontEndState fe;
  s.BlasterPos = 1960;
  s.Turn = 7;
  s.Score = 1234;
  s.NextBonus = 12000;
  s.BlastersLeft = 2;
  s.SpareIconPos = 20;
  s.SoundOn = 1;
  s.ContinuousFire = 1;
  s.ShotActive = 1;
  s.ShotPos = 500;
  s.LowBlockCount = 9;
  s.SegmentsDown = 4;
  s.Palette[3] = 12;
  s.ScoreText = " 0001234";
  s.crawler.SegPos[5] = 300;
  s.crawler.HeadCount = 3;
  s.crawler.IdleSlotDelay = 58;
  s.snail.SnailPos = 400;
  s.bat.BatTimer = 17;
  s.ant.AntChance = 8000;
  s.ant.AntUnder1 = 140;
  s.ant.AntUnder2 = 43;
  fe.BannerPhase = 3;
  fe.BannerTimer = 12;
  fe.ScrollStep = 90;
  fe.PollCount = 1;
  fe.StepCount = 150;
  fe.TitleTurn = 4;
  fe.NewestEntry = 2;
  fe.HighScores[1].Initials = "ABC";
  fe.Title[2].ResumeX = -2;
  ClearForFrontEnd(s, fe);
  for (int v : {int(s.BlasterPos),
                int(s.Turn),
                int(s.NextBonus),
                int(s.BlastersLeft),
                int(s.SpareIconPos),
                int(s.ShotActive),
                int(s.ShotPos),
                int(s.LowBlockCount),
                int(s.SegmentsDown),
                int(s.crawler.HeadCount),
                int(s.crawler.IdleSlotDelay),
                int(s.snail.SnailPos),
                int(s.bat.BatTimer),
                int(s.ant.AntChance),
                int(fe.BannerPhase),
                int(fe.BannerTimer),
                int(fe.ScrollStep),
                int(fe.PollCount),
                int(fe.StepCount),
                int(fe.TitleTurn),
                int(fe.NewestEntry)})
    EXPECT_EQ(v, 0);
  EXPECT_EQ(s.Score, 1234);
  EXPECT_EQ(s.ScoreText, " 0001234");
  EXPECT_EQ(s.SoundOn, 1);
  EXPECT_EQ(s.ContinuousFire, 1);
  EXPECT_EQ(s.ant.AntUnder1, 140);
  EXPECT_EQ(s.ant.AntUnder2, 43);
  EXPECT_EQ(s.Palette[3], 12);
  EXPECT_EQ(s.crawler.SegPos[5], 300);
  EXPECT_EQ(fe.HighScores[1].Initials, "ABC");
  EXPECT_EQ(fe.Title[2].ResumeX, -2);
}

TEST_F(ScreensTest, FrontEndEntryPreparesTheTitleBoard) {
  test::StartUpAtOnce(g, backend);
  con.SetShiftState(0x2F);
  // Keys left over from a game are discarded with one poll each and one that finds none.
  backend.Type(Polls() + 1, "I ");
  g.fe.ScrollStrip[133].code = 'x';
  backend.seconds = 41;
  long long polls = Polls();
  EXPECT_EQ(FrontEndEntry(g), Screen::Attract);
  EXPECT_EQ(Polls() - polls, 3);
  EXPECT_EQ(con.ShiftState(), 80);
  EXPECT_EQ(g.s.ScoreText, " 0000000");
  EXPECT_EQ(g.fe.TitleTurn, 8);
  for (int k = 1; k <= 8; ++k) {
    const TitleSegment& t = g.fe.Title[k];
    EXPECT_EQ(t.Letter, "ZORBLING"[k - 1]);
    EXPECT_EQ(t.Pos, 80 + 2 * k);
    EXPECT_EQ(t.StepX, 2);
    EXPECT_EQ(t.Drop, 0);
  }
  for (int i = 1; i <= 19; ++i) EXPECT_EQ(g.fe.PageLines[i].size(), 26u) << i;
  EXPECT_EQ(g.fe.PageLines[2], "         ZORBLING         ");
  EXPECT_EQ(g.fe.PageLines[12], " points.                  ");
  const auto& strip = g.fe.ScrollStrip;
  EXPECT_EQ(strip[37].code, 'V');
  EXPECT_EQ(strip[132].code, '.');
  for (int i = 133; i <= 210; ++i) EXPECT_EQ(strip[i].code, ' ') << i;
  struct Range {
    int first, last, colour;
  };
  for (Range r : {Range{37, 67, 5}, Range{68, 76, 14}, Range{77, 109, 2}, Range{110, 210, 12}})
    for (int i = r.first; i <= r.last; ++i) EXPECT_EQ(strip[i].colour, r.colour) << i;
  // The board is drawn with no line highlighted.
  for (int col = 29; col <= 39; ++col) EXPECT_EQ(AttrAt(con, 4, col), 8);
}

// --- The instruction page ---

struct InstructionsTest : ScreensTest {
  void SetUp() override {
    Fresh();
    ASSERT_EQ(EnterFrontEnd(0), Screen::Attract);
  }
};

TEST_F(InstructionsTest, WipesTheLinesIntoTheFieldAndAsksForAKey) {
  backend.stopAfter = Polls();
  EXPECT_EQ(InstructionPage(g), Screen::Stop);
  for (int i = 1; i <= 19; ++i) {
    EXPECT_EQ(RowText(con, i + 1, 2, 27), g.fe.PageLines[i]) << i;
    for (int col = 2; col <= 27; ++col)
      EXPECT_EQ(AttrAt(con, i + 1, col), g.fe.PageLineColours[i]) << i << "," << col;
  }
  EXPECT_EQ(RowText(con, 25, 8, 33), "Press any key to continue\xC4");
  EXPECT_EQ(AttrAt(con, 25, 8), 4);
  EXPECT_EQ(AttrAt(con, 25, 33), 1);
  EXPECT_EQ(RowText(con, 4, 29, 39), "    0000000");  // the panel stays
}

TEST_F(InstructionsTest, AnyOtherKeyRestoresTheHintAndLaysANewField) {
  for (const char* key : {"I", "z"}) {
    SetUp();
    backend.Type(Polls() + 5, key);
    long long polls = Polls();
    EXPECT_EQ(InstructionPage(g), Screen::Attract) << key;
    EXPECT_EQ(Polls() - polls, 5);
    EXPECT_EQ(RowText(con, 25, 8, 33), "Press 'I' For Instructions");
    for (int col = 8; col <= 33; ++col) EXPECT_EQ(AttrAt(con, 25, col), 9);
    EXPECT_EQ(RowText(con, 2, 2, 9), "ZORBLING");
    for (int col = 10; col <= 27; ++col) {
      int blocks = 0;
      for (int row = 2; row <= 20; ++row) blocks += con.ScreenCharAt(row, col) == CellBlock;
      EXPECT_EQ(blocks, 1) << col;
    }
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(g.fe.Title[k].Pos, 80 + 2 * k);
  }
}

TEST_F(InstructionsTest, SpaceGoesToTheOptionsAndLeavesTheBottomLine) {
  backend.Type(Polls() + 1, " ");
  EXPECT_EQ(InstructionPage(g), Screen::Options);
  EXPECT_EQ(RowText(con, 25, 8, 33), "Press any key to continue\xC4");
}

TEST_F(InstructionsTest, BannerStepsOnceEvery200Polls) {
  struct Case {
    int pollCount, stepCount;
    int firstStepPoll;   // the poll of the page on which the first banner step comes
    int secondStepPoll;  // and the second; then one every 200 polls
  };
  // Opened from the crawl or the rise (PollCount 0) the step comes on the first poll; opened
  // from the legend phase it waits until StepCount reaches 200.
  const Case cases[] = {{0, 0, 1, 201}, {1, 0, 201, 401}, {1, 79, 122, 322}, {0, 150, 1, 51}};
  for (const Case& c : cases) {
    SetUp();
    g.fe.BannerPhase = 1;
    g.fe.ScrollStep = 1;
    g.fe.PollCount = static_cast<i16>(c.pollCount);
    g.fe.StepCount = static_cast<i16>(c.stepCount);
    long long opened = 0;
    std::vector<long long> stepPolls;
    int last = 1;
    backend.onPoll = [&](Console& con2) {
      if (g.fe.ScrollStep != last) stepPolls.push_back(con2.Polls() - 1 - opened);
      last = g.fe.ScrollStep;
    };
    backend.stopAfter = Polls() + 1000;
    opened = Polls();
    EXPECT_EQ(InstructionPage(g), Screen::Stop);
    ASSERT_FALSE(stepPolls.empty());
    EXPECT_EQ(stepPolls[0], c.firstStepPoll) << c.pollCount << "/" << c.stepCount;
    ASSERT_GE(stepPolls.size(), 2u);
    EXPECT_EQ(stepPolls[1], c.secondStepPoll) << c.pollCount << "/" << c.stepCount;
    for (std::size_t i = 2; i < stepPolls.size(); ++i)
      EXPECT_EQ(stepPolls[i] - stepPolls[i - 1], 200) << c.pollCount << "/" << c.stepCount;
  }
}

// --- The options ---

TEST_F(ScreensTest, OptionsIgnoreOtherKeysAndSetBothAnswers) {
  struct Case {
    std::vector<Key> keys;
    int sound, fire;
  };
  const Case cases[] = {
      {{Key::Char('n'), Key::Char('n')}, 0, 0},
      {{Key::Char('Y'), Key::Char('N')}, 1, 0},
      {{Key::Char(' '), Key::Char('x'), Key::Extended(72), Key::Char('y'), Key::Char('q'),
        Key::Char('Y')},
       1,
       1},
      {{Key::Char('N'), Key::Char('\r'), Key::Char('y')}, 0, 1},
  };
  for (const Case& c : cases) {
    Fresh();
    EnterFrontEnd(0);
    g.s.SoundOn = 1 - c.sound;
    g.s.ContinuousFire = 1 - c.fire;
    for (std::size_t i = 0; i < c.keys.size(); ++i)
      backend.keysAtPoll[Polls() + 1 + static_cast<long long>(i)].push_back(c.keys[i]);
    long long polls = Polls();
    EXPECT_EQ(OptionsDialogue(g), Screen::Game);
    EXPECT_EQ(Polls() - polls, static_cast<long long>(c.keys.size()));
    EXPECT_EQ(g.s.SoundOn, c.sound);
    EXPECT_EQ(g.s.ContinuousFire, c.fire);
    EXPECT_EQ(g.s.Score, 0);
    EXPECT_EQ(RowText(con, 23, 2, 39), " Would You Like Continuous Fire(Y/N)? ");
    EXPECT_EQ(AttrAt(con, 23, 3), 14);
    EXPECT_EQ(RowText(con, 22, 2, 39), std::string(38, ' '));
    EXPECT_EQ(RowText(con, 24, 2, 39), std::string(38, ' '));
  }
}

TEST_F(ScreensTest, OptionsAskAboutSoundFirst) {
  EnterFrontEnd(0);
  backend.stopAfter = Polls() + 3;
  backend.Type(Polls() + 1, "ab");
  EXPECT_EQ(OptionsDialogue(g), Screen::Stop);
  EXPECT_EQ(RowText(con, 23, 2, 39), std::string(13, ' ') + "Sound (Y/N)?" + std::string(13, ' '));
  EXPECT_EQ(AttrAt(con, 23, 15), 14);
}

// --- The high-score table ---

struct HighScoreTest : ScreensTest {
  // A table of ten different scores, 9000 down to 0 in steps of 1000.
  void FillTable() {
    for (int i = 1; i <= 10; ++i) {
      g.fe.HighScores[i].Initials = std::string(3, static_cast<char>('A' + i - 1));
      g.fe.HighScores[i].ScoreText = ScoreTextOf(static_cast<float>((10 - i) * 1000));
    }
  }
  // Starts the front end after a game of this score with the table filled, and types keys
  // into the initials entry from its first poll on.
  Screen AfterGame(float score, const std::vector<Key>& keys,
                   std::function<void(Console&)> watch = nullptr) {
    Fresh();
    backend.onPoll = std::move(watch);
    test::StartUpAtOnce(g, backend);
    FillTable();
    g.s.Score = score;
    // FrontEndEntry's discard takes one poll; the entry's polls follow.
    for (std::size_t i = 0; i < keys.size(); ++i)
      backend.keysAtPoll[Polls() + 2 + static_cast<long long>(i)].push_back(keys[i]);
    backend.stopAfter = Polls() + 2 + static_cast<long long>(keys.size());
    Screen next = FrontEndEntry(g);
    if (next == Screen::HighScoreInsertion) next = HighScoreInsertion(g);
    return next;
  }
  static std::vector<Key> Typed(const std::string& text) {
    std::vector<Key> keys;
    for (char ch : text) keys.push_back(Key::Char(static_cast<std::uint8_t>(ch)));
    return keys;
  }
};

TEST_F(HighScoreTest, ScoreZeroDoesNotEnterTheDefaultTable) {
  EXPECT_EQ(EnterFrontEnd(0), Screen::Attract);
  EXPECT_EQ(g.fe.NewestEntry, 0);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(g.fe.HighScores[i].ScoreText, " 0000000");
}

TEST_F(HighScoreTest, AScoreEqualToTheTenthDoesNotEnter) {
  test::StartUpAtOnce(g, backend);
  FillTable();
  g.fe.HighScores[10].ScoreText = ScoreTextOf(250);
  g.s.Score = 250;
  EXPECT_EQ(FrontEndEntry(g), Screen::Attract);
}

TEST_F(HighScoreTest, InsertionPlacesTheScoreBelowEqualOnes) {
  struct Case {
    float score;
    int place;
  };
  // Entry 4 holds 6000 and entry 5 holds 5000; entry 10 holds 0.
  const Case cases[] = {{6000, 5}, {9001, 1}, {9000, 2}, {1, 10}, {999, 10}, {5500, 5}};
  for (const Case& c : cases) {
    std::vector<HighScoreEntry> before;
    EXPECT_EQ(AfterGame(c.score, Typed("\r")), Screen::Attract);
    EXPECT_EQ(g.fe.NewestEntry, c.place) << c.score;
    const auto& table = g.fe.HighScores;
    EXPECT_EQ(table[c.place].ScoreText, ScoreTextOf(c.score));
    for (int i = 1; i < c.place; ++i) EXPECT_EQ(table[i].Initials, std::string(3, 'A' + i - 1));
    for (int i = c.place + 1; i <= 10; ++i)
      EXPECT_EQ(table[i].Initials, std::string(3, 'A' + i - 2)) << c.score << " " << i;
    // The board shows the new line, in light green, in row place + 3.
    EXPECT_EQ(RowText(con, c.place + 3, 29, 39), "   " + ScoreTextOf(c.score));
    EXPECT_EQ(AttrAt(con, c.place + 3, 35), 10);
    EXPECT_EQ(RowText(con, 15, 32, 36), "Enter");
    EXPECT_EQ(RowText(con, 16, 31, 38), "Initials");
    EXPECT_EQ(AttrAt(con, 16, 31), 6);
  }
}

TEST_F(HighScoreTest, InitialsAsTyped) {
  struct Case {
    std::vector<Key> keys;
    std::string initials;
    std::string line;  // row 8 (entry 5), columns 29 to 32, when the entry has ended
  };
  const Key bs = Key::Char('\b'), cr = Key::Char('\r');
  const Case cases[] = {
      {{cr}, "   ", "    "},
      {{Key::Char('a'), cr}, "a  ", "a   "},
      {{Key::Char('a'), Key::Char('b'), Key::Char('C'), Key::Char('D'), cr}, "abC", "abC "},
      {{bs, bs, Key::Char('x'), cr}, "x  ", "x   "},
      {{Key::Char('a'), Key::Char('b'), bs, cr}, "a  ", "a   "},
      {{Key::Char('a'), Key::Char('b'), Key::Char('c'), bs, Key::Char('z'), cr}, "abz", "abz "},
      {{Key::Char('a'), Key::Extended(72), bs, Key::Char('b'), Key::Char('C'), cr}, "abC", "abC "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AfterGame(6000, c.keys), Screen::Attract);
    EXPECT_EQ(g.fe.HighScores[5].Initials, c.initials);
    EXPECT_EQ(RowText(con, 8, 29, 32), c.line);
    EXPECT_EQ(RowText(con, 8, 33, 39), "0006000");
  }
}

TEST_F(HighScoreTest, TheUnderscoreMarksTheNextColumn) {
  std::vector<std::string> shown;
  AfterGame(6000,
            {Key::Char('q'), Key::Char('r'), Key::Char('s'), Key::Char('t'), Key::Char('\b'),
             Key::Char('\r')},
            [&](Console& c) { shown.push_back(RowText(c, 8, 29, 32)); });
  // The notice's poll and FrontEndEntry's discard come before the board is drawn.
  ASSERT_EQ(shown.size(), 8u);
  const std::vector<std::string> expected = {"_   ", "q_  ", "qr_ ", "qrs_", "qrs_", "qr_ "};
  EXPECT_EQ(std::vector<std::string>(shown.begin() + 2, shown.end()), expected);
  EXPECT_EQ(g.fe.HighScores[5].Initials, "qr ");
}

TEST_F(HighScoreTest, AKeyWithoutACharacterIsPrintedAsItsTwoCharacters) {
  AfterGame(6000, {Key::Char('a'), Key::Extended(72), Key::Char('\r')});
  // The scan code overwrote the underscore; the 0 stands in column 30.
  EXPECT_EQ(con.ScreenCharAt(8, 30), 0);
  EXPECT_EQ(con.ScreenCharAt(8, 31), ' ');  // carriage return blanked column 31
  EXPECT_EQ(g.fe.HighScores[5].Initials, std::string("a\0 ", 3));
}

TEST_F(HighScoreTest, WholeRunFromAGameEndBackToTheAttractCycle) {
  test::StartUpAtOnce(g, backend);
  g.s.Score = 16;
  long long start = Polls();
  backend.Type(start + 1, "junk");  // discarded by FrontEndEntry
  backend.Type(start + 7, "ZZ\r");
  backend.stopAfter = start + 9 + 189 + 16 + 10;
  RunScreens(g, Screen::FrontEndEntry);
  EXPECT_EQ(g.fe.HighScores[1].Initials, "ZZ ");
  EXPECT_EQ(g.fe.HighScores[1].ScoreText, " 0000016");
  // The attract cycle ran its crawl and rise after the entry.
  EXPECT_EQ(RowText(con, 4, 11, 18), "ZORBLING");
  EXPECT_EQ(RowText(con, 4, 29, 39), "ZZ  0000016");
}

}  // namespace
}  // namespace zorb
