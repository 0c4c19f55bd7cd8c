// The game object and every routine of play, under the game's own names.
//
// A Game is the state plus the console it plays on; routines take it by reference, so a test
// can build as many games as it likes on as many consoles. Each routine lives in the file of
// its owner (the blaster's moves in game/Blaster.cpp, ShotDispatch in game/Shots.cpp, ...); the
// creatures' and the board's routines, with the creatures' hit handlers and awards, are
// declared in game/Creatures.h, which builds on this header.
//
// A hit handler that "runs in place of the rest of the routine" that found the hit is called
// and followed by a return in that routine.
#pragma once

#include <string>

#include "console/Console.h"
#include "game/State.h"

namespace zorb {

struct Game {
  explicit Game(Console& console) : con(console) {}
  GameState s;
  Console& con;
};

// --- Palette (game/Palette.cpp) ---
// A colour from 1 to 15, never black, drawn from the generator.
int RandomColour(Console& con);
void DrawPalette(Game& g);
void AdvancePalette(Game& g);

// --- Game start and the pass loop (game/GamePass.cpp) ---
// The seconds of the time of day (its last two characters), the seed of every reseed.
int ClockSeconds(Console& con);
enum class PassResult {
  Continue,  // the next pass follows
  GameOver,  // the last blaster was lost: the front end takes over
  Stopped,   // the console has stopped the run
};
// Sets the starting values, draws the palette, builds the board and runs passes until the game
// is over or the run stops. Returns how it ended (GameOver or Stopped).
PassResult StartGame(Game& g);
PassResult GamePass(Game& g);
// What the pass about to be made does with the key bytes it samples: the blaster steers on the
// passes with Turn 1 and 7 (step 2), and the shot may be fired on odd Turns (step 3).
inline bool SteersThisPass(const Game& g) { return g.s.Turn == 1 || g.s.Turn == 7; }
inline bool FiresThisPass(const Game& g) { return g.s.Turn % 2 == 1; }
// A new game's first moment: the seed from the clock, the starting values, the palette and the
// board drawn, ready for its first pass. StartGame does this, then makes the passes; whatever
// makes the passes one at a time itself (the Python module, tests, benchmarks) calls it too.
void SetUpGame(Game& g);
void CycleTitleColours(Game& g);

// --- Score (game/Score.cpp) ---
// The score as it is shown and stored in the high-score table: 8 characters.
std::string ScoreTextOf(float score);
// Prints ScoreText at row 1, column 1 in the current colours.
void ShowScore(Game& g);
// Every award goes through here: adds the points to Score and shows the new score.
void AddScore(Game& g, int points);

// --- Blaster (game/Blaster.cpp) ---
// Called on passes with Turn 1 and 7: turns the sampled key bytes into at most one move.
void SteerBlaster(Game& g);
void MoveLeft(Game& g);
void MoveRight(Game& g);
void MoveUp(Game& g);
void MoveDown(Game& g);
void MoveUpLeft(Game& g);
void MoveUpRight(Game& g);
void MoveDownLeft(Game& g);
void MoveDownRight(Game& g);

// --- Shots (game/Shots.cpp) ---
void FireShot(Game& g);
void AdvanceShot(Game& g);
// Runs the hit handler for the code the shot has met and returns true, or returns false when
// the shot may enter that cell.
bool ShotDispatch(Game& g, int met);
// met is the block code the shot has met: 140 and 43 wear down one stage, 249 is removed.
void BlockHit(Game& g, int met);

// --- Sound effects (game/Sound.cpp) ---
// Each plays its tones only; the caller tests SoundOn.
void FireChirp(Game& g);
void BlastToneHigh(Game& g);
void BlastToneLow(Game& g);
void RestoreChirp(Game& g);

// --- Losing a blaster, bonus blasters, waves (game/Losses.cpp) ---
// A bonus blaster every 12000 points, the first at 12000.
inline constexpr int kBonusEvery = 12000;
// The most blasters a player holds, counting the one in play.
inline constexpr int kMostBlasters = 7;
// Returns GameOver when the last blaster has gone, else Continue: the next pass starts afresh
// with Turn 1.
PassResult LoseBlaster(Game& g);
void RestoreBlocks(Game& g);
void AwardBonusBlaster(Game& g);
void EndWave(Game& g);
// AntChance after a wave end, for a chance above 1000.
i16 NextAntChance(int chance);

}  // namespace zorb
