// Playing in a window.
#pragma once

#include <string>

#include "app/Options.h"
#include "app/Session.h"

namespace zorb {

// What to say when no window can be shown: the problem, then what would work instead. The
// terminal is named only when standard input and output are one.
std::string NoDisplayAdvice(const std::string& problem = "no display found");

// Runs the program in a window until it is closed (or the session's script has ended).
// Returns the exit status.
int RunWindow(const Options& options, Session& session);

}  // namespace zorb
