// Shared pieces of the window tests: SDL's headless drivers, a console that spends no real
// time, and a fixture page.
#pragma once

#include <cstdlib>
#include <string>

#include "console/Console.h"
#include "platform/media/Picture.h"

namespace zorb::test {

// SDL shows nothing and plays into nothing: the dummy video driver, the dummy audio driver
// unless a test asks for another. Called before SDL starts.
inline void UseHeadlessSdl() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Costs of zero: the backend under test never has to wait for real time.
inline Pacing Instant() { return Pacing{0, 0, 0, 0}; }

class QuietBackend : public Backend {
 public:
  void PassStarting(Console&) override {}
  void PollStarting(Console&) override {}
  std::string TimeOfDay() override { return "00:00:00"; }
};

// A page with something of everything: text in several colours and backgrounds, the board's
// glyphs, a full block in every colour, a blinking cell.
inline void DrawFixture(Console& con) {
  con.SetColour(7, 0);
  con.ClearScreen();
  con.Locate(1, 1);
  con.SetColour(14, 1);
  con.PrintText(" 0001230 ZORBLING Aa@", false);
  for (int c = 0; c < 16; ++c) {
    int off = CellOffset(3, 2 + 2 * c);
    con.PutCell(off, 219);
    con.PutAttr(off, c);
  }
  static constexpr int kCodes[] = {1,  2,  127, 140, 157, 153, 26, 24,
                                   25, 27, 176, 177, 178, 196, 249};
  int col = 2;
  for (int code : kCodes) {
    con.PutCell(CellOffset(5, col), code);
    con.PutAttr(CellOffset(5, col), 0x70 | (col % 15 + 1) % 16);
    col += 2;
  }
  con.Locate(23, 8);
  con.SetColour(13, 0);
  con.PrintText("Press <space bar> to begin", false);
  con.PutCell(CellOffset(25, 40), 2);
  con.PutAttr(CellOffset(25, 40), 0x8C);  // blinking light red on black
}

}  // namespace zorb::test
