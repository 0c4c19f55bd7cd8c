// Plays the program in the terminal on standard input and output.
#pragma once

#include <string>

#include "app/Options.h"
#include "app/Session.h"

namespace zorb {

// Why the terminal named by TERM cannot show the game (TERM unset or dumb), empty if it can.
std::string TerminalProblem();

// Returns the exit status: 0 after Ctrl+C, 128 + the signal after a quitting signal, 1 if the
// terminal cannot be used (TERM unset or dumb, input or output not a terminal).
int RunTerminal(const Options& options, Session& session);

// True when there is no display to open a window on and standard input and output are a
// terminal: then a plain run plays in the terminal.
bool TerminalIsTheOnlyScreen();

}  // namespace zorb
