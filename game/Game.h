// The game object and every routine of play, under the game's own names.
//
// A Game is the state plus the console it plays on; routines take it by reference, so a test
// can build as many games as it likes on as many consoles. Each routine lives in the file of
// its owner (the blaster's moves in game/Blaster.cpp, BatMove in enemies/Bat.cpp, ...).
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
void DrawPalette(Game& g);
void AdvancePalette(Game& g);

// --- Game start and the pass loop (game/GamePass.cpp) ---
enum class PassResult {
  Continue,  // the next pass follows
  GameOver,  // the last blaster was lost: the front end takes over
  Stopped,   // the console has stopped the run
};
// Sets the starting values, draws the palette, builds the board and runs passes until the game
// is over or the run stops. Returns how it ended (GameOver or Stopped).
PassResult StartGame(Game& g);
PassResult GamePass(Game& g);
// The start of StartGame without its pass loop, for tests and benchmarks that run passes
// one at a time.
void StartGameForBenchmark(Game& g);
void CycleTitleColours(Game& g);

// --- Score (game/Score.cpp) ---
// The score as it is shown and stored in the high-score table: 8 characters.
std::string ScoreTextOf(float score);
// Prints ScoreText at row 1, column 1 in the current colours.
void ShowScore(Game& g);

}  // namespace zorb
