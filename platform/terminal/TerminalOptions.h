// How the terminal backend plays: what the program's options choose for it. Plain values,
// so that the program can fill them in without the terminal's own headers.
#pragma once

#include <chrono>

namespace zorb {

struct TerminalOptions {
  // How long the terminal may take to answer a query: at the start whether it speaks the
  // keyboard protocol, on the way out whether it has sent everything it had.
  std::chrono::milliseconds detectTimeout{500};
  // How long a lone Esc waits for the rest of an escape sequence before it is the Esc key.
  std::chrono::milliseconds escTimeout{50};
  int framesPerSecond = 60;
  // For a replay: the keys only quit (or suspend); the script drives the game.
  bool keysOnlyQuit = false;
};

}  // namespace zorb
