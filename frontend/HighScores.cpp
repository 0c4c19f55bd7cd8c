// The high-score table: a qualifying score takes its place, the board is drawn with the new
// line highlighted, and the player types up to three initials into it.
#include <string>

#include "frontend/FrontEnd.h"
#include "frontend/HighScoreStore.h"
#include "frontend/HighScoreText.h"

namespace zorb {

namespace {

constexpr int kFirstInitialCol = 29;
constexpr int kScoreCol = 32;  // the blank that heads the score text

}  // namespace

Screen HighScoreInsertion(FrontEnd& g) {
  Console& con = g.con;
  GameState& s = g.s;
  auto& table = g.fe.HighScores;

  // Entries equal to the new score stay above it. FrontEndEntry comes here only when the new
  // score is greater than entry 10, so a place is always found (were none, the board would be
  // drawn as FrontEndEntry draws it).
  const int p = InsertHighScore(table, HighScoreEntry{"_  ", s.ScoreText});
  g.fe.NewestEntry = static_cast<i16>(p);
  DrawBoard(g);
  if (p == 0) return Screen::Attract;

  con.SetColour(6, 0);
  con.Locate(15, 32, false);
  con.PrintText("Enter", true);
  con.Locate(16, 31, false);
  con.PrintText("Initials", true);

  // The underscore marks the next free column c; after three characters it stands on the
  // blank that heads the score.
  const int row = p + 3;
  int c = kFirstInitialCol;
  con.SetColour(10, 0);
  // The initials are read as a line of three typed characters.
  con.SetTextEntry(3);
  for (;;) {
    Key key;
    if (!PollUnlessStopped(con, key)) {
      con.SetTextEntry(0);
      return Screen::Stop;
    }
    if (key.Is('\r')) {
      con.SetTextEntry(0);
      con.Locate(row, c, false);
      con.PrintText(" ", true);
      std::string initials;
      for (int col = kFirstInitialCol; col < kFirstInitialCol + 3; ++col)
        initials += static_cast<char>(con.ScreenCharAt(row, col));
      table[p].Initials = initials;
      // The board keeps showing the line as typed until it is next drawn.
      if (g.scores) {
        const HighScoreEntry mine = table[p];
        table = g.scores->Add(mine);
        // Entries another program added meanwhile may have moved it (or pushed it out): the
        // line lit when the board is next drawn is where it stands now, the lowest of equal ones
        // as the insertion puts it.
        g.fe.NewestEntry = 0;
        for (int i = 10; i >= 1 && g.fe.NewestEntry == 0; --i)
          if (table[i].Initials == mine.Initials && table[i].ScoreText == mine.ScoreText)
            g.fe.NewestEntry = static_cast<i16>(i);
      }
      return Screen::Attract;
    }
    if (key.Is('\b')) {
      if (c > kFirstInitialCol) {
        --c;
        con.Locate(row, c, false);
        con.PrintText("_ ", false);
      }
      continue;
    }
    if (key.Empty()) continue;
    if (c < kScoreCol) {
      con.Locate(row, c + 1, false);
      con.PrintText("_", true);
      con.Locate(row, c, false);
      con.PrintText(key.Text(), false);
      ++c;
    }
  }
}

}  // namespace zorb
