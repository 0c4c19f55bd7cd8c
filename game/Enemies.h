// The creatures and the block field: the crawler, the snail, the bat and the army ant, each
// under the game's own names and in the file of its owner, and the board they move over.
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

// --- Block field (game/Board.cpp) ---
void BuildBoard(Game& g);

// --- The snail (game/Snail.cpp) ---
void SnailAppear(Game& g);
void SnailMove(Game& g);

// --- The bat (game/Bat.cpp) ---
void BatAppear(Game& g);
void BatMove(Game& g);
void BatHit(Game& g);
void BatClearDigits(Game& g);

// --- The army ant (game/Ant.cpp) ---
void AntAppear(Game& g);
void AntMoveRight(Game& g);
void AntMoveLeft(Game& g);
void AntLeave(Game& g);
void AntHit(Game& g);

}  // namespace zorb
