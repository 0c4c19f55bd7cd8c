// The board's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board/Board.h"

namespace zorb::board {

struct BoardOptions {
  std::string db;  // empty: the default file
  BoardSettings settings;
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program's name. On failure returns nothing and says why.
std::optional<BoardOptions> ParseBoardOptions(const std::vector<std::string>& args,
                                              std::string& error);

// --help's text.
std::string BoardUsage();

// The default database: $XDG_STATE_HOME/zorbling/board.sqlite, or under ~/.local/state; empty
// when neither variable is set.
std::string DefaultDatabase();

}  // namespace zorb::board
