// Which screen is up, as far as the page's touch controls need to know: each mode shows the
// controls that act there, and only those.
#pragma once

#include <array>
#include <cstdint>

#include "console/Machine.h"

namespace zorb {

// What the screen up now asks of the player. The numbers are the page's too.
enum class WebMode : std::uint8_t {
  Notice = 0,        // any key leads on
  Board = 1,         // the title board: space plays, I shows the instructions
  Instructions = 2,  // the instruction page: space plays, any other key goes back
  Question = 3,      // a Y/N question
  Initials = 4,      // initials are typed
  Game = 5,          // a game is played
};

// The mode: a game while one is played, initials while a line of text is read, and otherwise
// what the page shows (a question, the instruction page's hint, the high-score table).
WebMode ModeOfPage(const std::array<std::uint8_t, kPageBytes>& page, bool inGame, int textEntry);

}  // namespace zorb
