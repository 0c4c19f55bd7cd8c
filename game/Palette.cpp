#include "game/Game.h"

namespace zorb {

int RandomColour(Console& con) { return con.RndBelow(15) + 1; }

// Ten distinct colours 1..15. A candidate is rejected while it equals any of the ten entries,
// including those not yet redrawn for this game, so the old table takes part in the draw.
void DrawPalette(Game& g) {
  auto& pal = g.s.Palette;
  for (int i = 1; i <= kPaletteSize; ++i) {
    for (;;) {
      int c = RandomColour(g.con);
      bool taken = false;
      for (int j = 1; j <= kPaletteSize; ++j) taken = taken || pal[j] == c;
      if (!taken) {
        pal[i] = static_cast<i16>(c);
        break;
      }
    }
  }
}

// Every attribute byte of the page and every palette entry move on by one colour together,
// so each cell keeps its colour role.
void AdvancePalette(Game& g) {
  for (int off = 0; off < kPageBytes; off += 2) g.con.PutAttr(off, NextColour(g.con.GetAttr(off)));
  for (int i = 1; i <= kPaletteSize; ++i)
    g.s.Palette[i] = static_cast<i16>(NextColour(g.s.Palette[i]));
  g.con.SetColour(g.s.Pal(PalStatus), 0);
}

}  // namespace zorb
