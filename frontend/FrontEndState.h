// The front end's own state: the title letters, the high-score table, the instruction page,
// the banner's strip and the counters of the screens around the game. The game knows nothing
// of it; a FrontEnd holds it beside the game it runs.
#pragma once

#include <array>
#include <string>

#include "game/Game.h"

namespace zorb {

class HighScoreStore;

// One letter of the title as it crawls over the title board.
struct TitleSegment {
  i16 Pos = 0;
  i16 StepX = 0;
  i16 Drop = 0;
  i16 ResumeX = 0;
  i16 Letter = 0;

  bool operator==(const TitleSegment&) const = default;
};

struct HighScoreEntry {
  std::string Initials = "   ";
  std::string ScoreText = " 0000000";

  bool operator==(const HighScoreEntry&) const = default;
};

struct StripCell {
  i16 code = 0;
  i16 colour = 0;

  bool operator==(const StripCell&) const = default;
};

struct FrontEndState {
  i16 NewestEntry = 0;
  i16 BannerPhase = 0;
  i16 BannerTimer = 0;
  i16 ScrollStep = 0;
  i16 PollCount = 0;
  i16 StepCount = 0;
  i16 TitleTurn = 0;
  std::array<TitleSegment, 9> Title{};          // 1..8
  std::array<HighScoreEntry, 11> HighScores{};  // 1..10, best first
  std::array<std::string, 20> PageLines{};      // 1..19, 26 characters each
  std::array<i16, 20> PageLineColours{};        // 1..19
  std::array<StripCell, 211> ScrollStrip{};     // 1..210

  bool operator==(const FrontEndState&) const = default;
};

// Which screen is up, for the observers of a run (bots, agents): the screen whose page is shown
// and whose keys count. After a game the game's page stays up until the board is drawn.
enum class Shown { Notice, Title, Instructions, Options, Game, Entry };
const char* ShownName(Shown shown);

// The program as the front end runs it: the game (its state and its console) and the front
// end's own state. It hands itself to the game's routines as the Game it holds.
struct FrontEnd {
  explicit FrontEnd(Game& g) : game(g), s(g.s), con(g.con) {}
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  operator Game&() const { return game; }

  Game& game;
  GameState& s;  // game.s
  Console& con;  // game.con
  FrontEndState fe;
  // Where the high-score table lives between runs; none keeps it in memory only.
  HighScoreStore* scores = nullptr;
  // What observers see: the screen that is up, and whether a game has ended since the last one
  // started (its final score then stands in Score).
  Shown shown = Shown::Notice;
  bool gameOver = false;
};

// What FrontEndEntry does to the state: every scalar of the game and every front-end counter
// becomes 0, except Score, ScoreText, SoundOn, ContinuousFire, AntUnder1 and AntUnder2. The
// per-slot tables (segments, palette, title letters, high scores, texts) are left alone.
void ClearForFrontEnd(GameState& s, FrontEndState& fe);

}  // namespace zorb
