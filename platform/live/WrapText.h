// Text broken into lines for a screen of a given width: messages to a terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorb {

// Splits text into lines of at most width columns (one column per byte of ASCII text), at
// spaces where it can; a word longer than the width is cut.
std::vector<std::string> WrapText(std::string_view text, int width);

}  // namespace zorb
