// The creatures and the block field: the crawler, the snail, the bat and the army ant, each
// under the game's own names and in the file of its owner, with its hit handler and its award
// beside it, and the board they move over. The game's own routines (game/Game.h) call these;
// these call back only into what game/Game.h declares.
#pragma once

#include "game/Game.h"

namespace zorb {

// --- Crawler (game/Crawler.cpp) ---
// Moves the segment in slot Turn and advances Turn, except when that segment runs into the shot.
void CrawlerStep(Game& g);
// Empties every slot: each segment dead, parked off the field, not diving, and set to go down
// a row when it next turns.
void ParkSegments(CrawlerState& c);
void EnterSegment(Game& g);
void Reinforce(Game& g);
// The shot has met a segment glyph in its own cell or the one above: the highest-numbered
// segment at either cell is destroyed and leaves a block (100 points for a head, 10 for a
// body); a glyph with no segment behind it is only wiped.
void CrawlerHit(Game& g);

// --- Block field (game/Board.cpp) ---
void BuildBoard(Game& g);

// --- The snail (game/Snail.cpp) ---
void SnailAppear(Game& g);
void SnailMove(Game& g);
// The snail shot, 200 points; the block it covered is lost.
void SnailHit(Game& g);

// --- The bat (game/Bat.cpp) ---
void BatAppear(Game& g);
void BatMove(Game& g);
void BatHit(Game& g);
void BatClearDigits(Game& g);
// True when the blaster stands in one of the bat's three cells.
bool BlasterUnderBat(const GameState& s);
// The bat has touched the blaster: the blaster is lost in this pass, and the bat with it.
void BatTakesBlaster(GameState& s);
// Writes a space into the bat's three cells; their attributes stay.
void BlankBat(Game& g);
// A shot bat is worth more the closer it was to the blaster when the shot was fired.
struct BatAward {
  int points;  // 900, 600 or 300
  int digit;   // the first digit written where the bat was: '9', '6' or '3'
};
BatAward BatAwardFor(int batRange);

// --- The army ant (game/Ant.cpp) ---
void AntAppear(Game& g);
void AntMoveRight(Game& g);
void AntMoveLeft(Game& g);
void AntLeave(Game& g);
// The ant shot, 1000 points.
void AntHit(Game& g);

}  // namespace zorb
