// How a run of the program ends: the exit statuses, in one place. The manual page and
// docs/scripting.md list the same.
#pragma once

namespace zorb {

enum ExitStatus : int {
  kExitOk = 0,        // the run ended as asked: its script's last line, Ctrl+C, a closed window
  kExitNoScreen = 1,  // no window or terminal could be used
  kExitBadInput = 2,  // a bad option, a script that cannot be read or parsed, a screenshot
                      // that cannot be written, a file-writing line in a replay, out of memory
  kExitWaitNotReached = 3,  // a script's wait was not reached within the step bound
  kExitMismatch = 4,        // an expect line of a script did not hold
  kExitWriteFailed = 5,     // standard output or the recording could not be written
  kExitSignalBase = 128,    // 128 + N: ended by the quitting signal N
};

}  // namespace zorb
