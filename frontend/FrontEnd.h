// The program as its player meets it: from the first screen to the end of the run.
#pragma once

#include "game/Game.h"

namespace zorb {

// Runs the program on g's console until the console stops.
void RunProgram(Game& g);

}  // namespace zorb
