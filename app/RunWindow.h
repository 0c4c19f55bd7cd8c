// Playing in a window.
#pragma once

#include "app/Options.h"
#include "app/Session.h"

namespace zorb {

inline constexpr const char* kNoDisplay = "no display found; use --headless or --terminal";

// Runs the program in a window until it is closed (or the session's script has ended).
// Returns the exit status.
int RunWindow(const Options& options, Session& session);

}  // namespace zorb
