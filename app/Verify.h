// Checking a recording someone sent: it is replayed headless, exactly as `--headless --replay`
// replays it (from the empty high-score table, writing no files, its output dropped), and every
// game it ends is reported as the game's own state shows it. The score board verifies each
// submission this way, in its own process, on the game's own code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorb {

// One game the recording played to its end (the pass that lost its last blaster).
struct VerifiedGame {
  std::int64_t score = 0;
  std::string initials;     // as typed into the high-score table, in UTF-8, trailing blanks cut;
                            // empty when the score made no entry or the recording ended first
  std::int64_t passes = 0;  // the game's passes, its first to its last
  int wave = 0;             // the wave it ended in
  bool sound = false;
  bool continuousFire = false;
  bool seeded = false;  // its generator was chosen by a seed line, not by the clock
};

struct Verification {
  // The replay's exit status: 0 when the recording played as recorded, else 2 (it does not
  // parse, writes files, or is not a whole recording), 3 (it ran past a bound) or 4 (an expect
  // line did not hold).
  int status = 0;
  std::string error;  // the replay's own message, without the program's name
  std::vector<VerifiedGame> games;
  std::int64_t steps = 0;  // the polls and passes the replay made
};

// The bound a board puts on a whole replay unless told otherwise: at some twenty million polls
// and passes a second, about a second of one core; a day of play is some ten million passes.
inline constexpr std::int64_t kDefaultVerifyBound = 20'000'000;

// Replays text, a recording as --record, the page and the Python module write it. A recording
// ends with its two expect lines (state, then hex), so one cut short is refused; so is one whose
// waits add up to more than maxRunSteps polls and passes, before anything runs, and the replay
// itself stops at that bound.
Verification VerifyRecording(std::string text, std::int64_t maxRunSteps = kDefaultVerifyBound);

}  // namespace zorb
