// The state line of headless runs: the values a script or a replay checks, as one JSON object
// without blanks, keys in a fixed order.
#pragma once

#include <string>

#include "game/Game.h"

namespace zorb {

std::string StateJson(const Game& g);

}  // namespace zorb
