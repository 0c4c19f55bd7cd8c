// A game on a blank page for tests of single routines: put a few cells on the page, set a few
// fields, run one routine, check what it changed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/Creatures.h"
#include "game/Game.h"

namespace zorb::testing {

// Records the speaker calls as "tone F D" and "play TEXT", and lets a test look at the page
// whenever the clock is charged (by a pause or a wait for the speaker).
class RecordingBackend : public Backend {
 public:
  void PassStarting(Console&) override {}
  void PollStarting(Console&) override {}
  void ClockAdvanced(Console&) override {
    if (onClock) onClock();
  }
  void ToneCalled(Console&, int frequency, double durationTicks, const Speaker::Result&) override {
    calls.push_back("tone " + std::to_string(frequency) + " " +
                    std::to_string(static_cast<int>(durationTicks)));
  }
  void TuneCalled(Console&, std::string_view text) override {
    calls.push_back("play " + std::string(text));
  }
  std::string TimeOfDay() override { return "00:00:00"; }

  std::vector<std::string> calls;
  std::function<void()> onClock;
};

// Ten distinct colours, none of them the page's own 7, so that every write of a role shows.
inline constexpr int kTestPalette[kPaletteSize + 1] = {0, 6, 14, 10, 13, 15, 11, 12, 9, 3, 5};

struct GameFixture {
  GameFixture() {
    SetTestPalette();
    con.SetColour(7, 0);
    con.ClearScreen();
  }

  // The state of a fresh game on a blank page: starting values, no blocks, no crawler yet.
  void StartOnBlankPage() {
    SetUpGame(g);
    SetTestPalette();
    con.SetColour(7, 0);
    con.ClearScreen();
    g.s.LowBlockCount = 0;
  }

  void SetTestPalette() {
    for (int i = 1; i <= kPaletteSize; ++i) g.s.Palette[i] = static_cast<i16>(kTestPalette[i]);
  }

  void Put(int offset, int code, int colour = 7) {
    con.PutCell(offset, code);
    con.PutAttr(offset, colour);
  }
  int Pal(int role) const { return g.s.Pal(role); }

  // The offsets whose character or attribute byte differs from a blank page in colour 7.
  std::vector<int> ChangedCells() const {
    std::vector<int> out;
    const auto& bytes = con.Screen().Bytes();
    for (int off = 0; off < kPageBytes; off += 2)
      if (bytes[off] != 32 || bytes[off + 1] != 7) out.push_back(off);
    return out;
  }

  // The offsets whose character is not a space.
  std::vector<int> OccupiedCells() const {
    std::vector<int> out;
    for (int off = 0; off < kPageBytes; off += 2)
      if (con.GetCell(off) != CellEmpty) out.push_back(off);
    return out;
  }

  RecordingBackend backend;
  Console con{backend};
  Game g{con};
};

// A shot in flight at pos, past its first advance.
inline void PlaceShot(GameFixture& f, int pos) {
  f.g.s.ShotActive = 1;
  f.g.s.ShotJustFired = 0;
  f.g.s.ShotPos = static_cast<i16>(pos);
  f.g.s.ShotUnder = CellEmpty;
  f.Put(pos, CellShot, f.Pal(PalShot));
}

}  // namespace zorb::testing
