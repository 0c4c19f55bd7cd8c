// Start-up with the notice screen, and FrontEndEntry, which prepares the front end after the
// notice screen and after every game.
#include <string>

#include "console/HeldKeyNames.h"
#include "data/BuiltInTables.h"
#include "frontend/FrontEnd.h"
#include "frontend/HighScoreStore.h"
#include "frontend/HighScoreText.h"

namespace zorb {

namespace {

struct NoticeLine {
  int row;
  int col;
  const char* text;
};

// The notice screen in its three groups; each group is printed in a colour of its own.
constexpr NoticeLine kNoticeGroup1[] = {
    {3, 7, "ZORBLING"},
    {4, 7, "a 40-column arcade game"},
    {5, 7, ""},
};
constexpr NoticeLine kNoticeGroup2[] = {
    {7, 7, "Shoot the zorb crawler"},
    {8, 7, "before it reaches you."},
    {9, 7, "Mind the snail, the bat"},
    {10, 7, "and the army ant."},
};
constexpr NoticeLine kNoticeGroup3[] = {
    {12, 9, "Voreru Razoravi"},
    {13, 9, "Move: Num Lock, Scroll Lock,"},
    {14, 9, "Left Shift, Alt - or arrows"},
    {15, 9, "Fire: Caps Lock - or Space"},
    {16, 9, "Quit: Ctrl+C"},
    {22, 10, "Press any key to begin"},
};

constexpr int kPromptRow = 22;
constexpr int kPromptCol = 10;
constexpr int kPromptLength = 22;

template <std::size_t N>
void PrintGroup(FrontEnd& g, const NoticeLine (&lines)[N]) {
  g.con.SetColour(RandomColour(g.con), 0);
  for (const NoticeLine& l : lines) {
    g.con.Locate(l.row, l.col, false);
    g.con.PrintText(l.text, true);
  }
}

// Runs the prompt's band of colours leftwards until a key is pressed; the key is dropped.
// Returns false when the run stops first.
bool AnimatePrompt(FrontEnd& g) {
  int shade = 0;
  for (;;) {
    for (int k = 0; k < kPromptLength; ++k)
      g.con.PutAttr(CellOffset(kPromptRow, kPromptCol + k), (shade + k) % 14 + 1);
    shade = (shade + 1) % 14;
    Key key;
    if (!PollUnlessStopped(g.con, key)) return false;
    if (!key.Empty()) return true;
  }
}

// Loads the built-in tables: the instruction-line colours and the credit codes. The board
// layout is read where it stands, as it never changes.
void LoadTables(FrontEndState& f) {
  for (int i = 1; i <= kPageLineCount; ++i) f.PageLineColours[i] = kPageLineColours[i - 1];
  for (int i = 0; i < kCreditCodeCount; ++i) f.ScrollStrip[37 + i].code = kCreditCodes[i];
}

}  // namespace

Screen StartUp(FrontEnd& g) {
  Console& con = g.con;
  con.SetColour(7, 0);
  con.ClearScreen();
  con.Locate(1, 1, false);
  con.Randomize(ClockSeconds(con));
  PrintGroup(g, kNoticeGroup1);
  PrintGroup(g, kNoticeGroup2);
  PrintGroup(g, kNoticeGroup3);
  if (!AnimatePrompt(g)) return Screen::Stop;
  // The notice stays on the page until the board is wiped over it.
  con.Locate(1, 1, false);
  g.s.Score = 0;
  LoadTables(g.fe);
  g.fe.HighScores = g.scores ? g.scores->Load() : StartingHighScores();
  return Screen::FrontEndEntry;
}

Screen FrontEndEntry(FrontEnd& g) {
  Console& con = g.con;
  GameState& s = g.s;
  g.fe.NewestEntry = 0;
  // Scroll Lock and Caps Lock on, everything else off: every game starts from the same keys.
  con.SetShiftState(kScrollLock | kCapsLock);
  ClearForFrontEnd(s, g.fe);
  con.Locate(1, 1, false);
  // Keys typed while the game ended or the tables loaded start nothing.
  for (;;) {
    Key key;
    if (!PollUnlessStopped(con, key)) return Screen::Stop;
    if (key.Empty()) break;
  }
  con.Randomize(ClockSeconds(con));
  for (int k = 1; k <= 8; ++k) g.fe.Title[k].Letter = static_cast<i16>(kTitle[k - 1]);
  SetUpTitleSegments(g);
  g.fe.TitleTurn = 8;
  SetPageLines(g);
  PrepareScrollStrip(g);
  con.Locate(1, 1, false);
  s.ScoreText = ScoreTextOf(s.Score);
  // Both texts have the same fixed form, so comparing them as text compares the scores.
  if (s.ScoreText > g.fe.HighScores[10].ScoreText) return Screen::HighScoreInsertion;
  DrawBoard(g);
  return Screen::Attract;
}

}  // namespace zorb
