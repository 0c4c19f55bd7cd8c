/*
 * Fills lines greedily, word by word; runs of spaces between words shrink to one, and a word that
 * does not fit goes to the next line.
 */
#include "platform/live/WrapText.h"

#include <algorithm>

namespace zorb {

std::vector<std::string> WrapText(std::string_view text, int width) {
  width = std::max(width, 1);
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    i = end;
    if (word.empty()) break;
    while (!word.empty()) {
      // Counts the joining space: at width 10, a line of 6 leaves room for 3.
      int room = width - static_cast<int>(line.size()) - (line.empty() ? 0 : 1);
      if (static_cast<int>(word.size()) <= room) {
        if (!line.empty()) line += ' ';
        line += word;
        word = {};
      } else if (!line.empty()) {
        // The word is kept, so the next turn tries it on an empty line and cuts it only if it is
        // still too long.
        lines.push_back(std::move(line));
        line.clear();
      } else {
        line = word.substr(0, static_cast<std::size_t>(width));
        word.remove_prefix(static_cast<std::size_t>(width));
        lines.push_back(std::move(line));
        line.clear();
      }
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace zorb
