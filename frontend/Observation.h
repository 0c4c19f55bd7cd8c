// The observe line of headless runs: everything the state line has, and what a bot needs to
// play game after game without reading the page: which screen is up, whether the game is over,
// the wave, the blasters left, the crawler's heads and directions, and the blocks.
#pragma once

#include <string>

#include "frontend/FrontEndState.h"

namespace zorb {

// The field's blocks as one character a cell, the page's 1000 cells in order (index = cell
// offset / 2, so row r, column c is at (r - 1) * 40 + c - 1): '.' no block; '3', '2', '1' a block
// that takes three, two or one more hits (intact, cracked, crumbled); 'C', 'B', 'A' the same for
// a marked block (one in the army ant's colour). Row 1, the status line, is all '.'.
std::string BlockString(const Game& g);

std::string ObserveJson(const FrontEnd& g);

}  // namespace zorb
