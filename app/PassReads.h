// What the game's coming pass does with the keys, for the live backends, which cannot ask the
// game themselves.
#pragma once

#include "game/Game.h"
#include "platform/live/KeyMapping.h"

namespace zorb {

// The pass that game is about to make; with no game yet, every pass steers and fires.
inline PassReads PassReadsOf(const Game* game) {
  if (!game) return {};
  return {SteersThisPass(*game), FiresThisPass(*game)};
}

}  // namespace zorb
