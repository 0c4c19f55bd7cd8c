// What the front end's tests share: a backend that types keys at chosen polls and stops the
// run after a number of polls, and readers of the page.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/Console.h"
#include "frontend/FrontEnd.h"

namespace zorb::test {

class KeyedBackend : public Backend {
 public:
  // Keys that arrive at the start of poll n (1 is the first poll of the run).
  std::map<long long, std::vector<Key>> keysAtPoll;
  // The console stops as poll stopAfter + 1 starts.
  long long stopAfter = 1'000'000;
  int seconds = 0;
  std::function<void(Console&)> onPoll;
  std::function<void(Console&)> onPause;

  void Type(long long poll, const std::string& text) {
    for (char ch : text) keysAtPoll[poll].push_back(Key::Char(static_cast<std::uint8_t>(ch)));
  }
  void PassStarting(Console& con) override { con.Stop(0); }
  void PollStarting(Console& con) override {
    long long n = con.Polls();
    if (n > stopAfter) {
      con.Stop(0);
      return;
    }
    auto it = keysAtPoll.find(n);
    if (it != keysAtPoll.end())
      for (const Key& k : it->second) con.Keys().Push(k);
    if (onPoll) onPoll(con);
  }
  void ClockAdvanced(Console& con) override {
    if (onPause) onPause(con);
  }
  std::string TimeOfDay() override {
    char buf[16];
    std::snprintf(buf, sizeof buf, "00:00:%02d", seconds);
    return buf;
  }
};

// The characters of row r, columns c1 to c2, as text.
inline std::string RowText(const Console& con, int row, int c1, int c2) {
  std::string s;
  for (int c = c1; c <= c2; ++c) s += static_cast<char>(con.ScreenCharAt(row, c));
  return s;
}

inline int AttrAt(const Console& con, int row, int col) {
  return con.GetAttr(CellOffset(row, col));
}

// Runs the start-up with a key waiting at its first poll, so that the notice screen ends at
// once: the tables are loaded and the high-score table holds its defaults.
inline void StartUpAtOnce(FrontEnd& g, KeyedBackend& b) {
  b.Type(g.con.Polls() + 1, "x");
  StartUp(g);
}

}  // namespace zorb::test
