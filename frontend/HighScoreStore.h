// Where the high-score table lives between runs. The front end asks a store for the table when
// the program starts and hands it every entry once its initials are in; the program's wiring
// chooses the store (a file, the page's storage in a browser) or none, and then the table lives
// in memory for as long as the program runs.
#pragma once

#include <array>

#include "frontend/FrontEndState.h"

namespace zorb {

// Entries 1 to 10, best first; entry 0 is not used.
using HighScoreTable = std::array<HighScoreEntry, 11>;

class HighScoreStore {
 public:
  virtual ~HighScoreStore() = default;
  // The table as the store holds it now (the starting table when it holds none).
  virtual HighScoreTable Load() = 0;
  // Merges entry into whatever the store holds now (another program may have added to it since
  // Load) by the table's own rule, keeps the result and returns it.
  virtual HighScoreTable Add(const HighScoreEntry& entry) = 0;
};

}  // namespace zorb
