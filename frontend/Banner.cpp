// The message-area banner: the middle row of the message area scrolls its content out to the
// left and the credits in after it, then shows the key diagram, the fire hint and the start
// prompt, and begins again. One call makes one step.
#include <string>

#include "frontend/FrontEnd.h"

namespace zorb {

namespace {

constexpr int kWindowRow = 23;
constexpr int kWindowFirstCol = 3;
constexpr int kWindowCells = 36;
constexpr int kLastFrame = 133;  // the frame that shows only blanks
constexpr int kDiagramSteps = 40;
constexpr int kFireHintSteps = 40;
constexpr int kPromptSteps = 60;

void Print(Console& con, int colour, const char* text) {
  con.SetColour(colour, 0);
  con.PrintText(text, false);
}

void DrawKeyDiagram(Console& con) {
  con.Locate(22, 15, false);
  Print(con, 5, "Left ");
  Print(con, 15, "\x18");
  Print(con, 5, " Shift");
  con.Locate(23, 3, false);
  Print(con, 15, "\x1B");
  Print(con, 10, "Num Lock               Scroll Lock");
  Print(con, 15, "\x1A");
  con.Locate(24, 16, false);
  Print(con, 5, "Alt ");
  Print(con, 15, "\x19");
  Print(con, 5, " Key");
}

}  // namespace

void ClearMessageArea(Console& con) {
  for (int row = 22; row <= 24; ++row) {
    con.Locate(row, 2, false);
    con.PrintText(std::string(38, ' '), false);
  }
}

void PrepareScrollStrip(FrontEnd& g) {
  auto& strip = g.fe.ScrollStrip;
  for (int i = 133; i <= 210; ++i) strip[i].code = CellEmpty;
  for (int i = 37; i <= 210; ++i) {
    i16 colour = 12;
    if (i <= 67)
      colour = 5;
    else if (i <= 76)
      colour = 14;
    else if (i <= 109)
      colour = 2;
    strip[i].colour = colour;
  }
}

void BannerStep(FrontEnd& g) {
  Console& con = g.con;
  FrontEndState& f = g.fe;
  // A phase that ends goes straight on into the next within the same step.
  for (;;) {
    switch (f.BannerPhase) {
      case 0:
        for (int j = 1; j <= kWindowCells; ++j) {
          int off = CellOffset(kWindowRow, kWindowFirstCol + j - 1);
          f.ScrollStrip[j].code = static_cast<i16>(con.GetCell(off));
          f.ScrollStrip[j].colour = static_cast<i16>(con.GetAttr(off));
        }
        f.ScrollStep = 1;
        f.BannerPhase = 1;
        [[fallthrough]];
      case 1:
        if (f.ScrollStep != kLastFrame + 1) {
          for (int j = 1; j <= kWindowCells; ++j) {
            int off = CellOffset(kWindowRow, kWindowFirstCol + j - 1);
            const StripCell& cell = f.ScrollStrip[f.ScrollStep + j - 1];
            con.PutAttr(off, cell.colour);
            con.PutCell(off, cell.code);
          }
          ++f.ScrollStep;
          return;
        }
        DrawKeyDiagram(con);
        f.BannerPhase = 2;
        [[fallthrough]];
      case 2:
        f.BannerPhase = 2;
        if (++f.BannerTimer != kDiagramSteps) return;
        f.BannerTimer = 0;
        ClearMessageArea(con);
        con.Locate(23, 12, false);
        Print(con, 4, "Caps Lock To Fire");
        [[fallthrough]];
      case 3:
        f.BannerPhase = 3;
        if (++f.BannerTimer != kFireHintSteps) return;
        f.BannerTimer = 0;
        con.Locate(23, 8, false);
        Print(con, 13, "Press <space bar> to begin");
        [[fallthrough]];
      case 4:
        f.BannerPhase = 4;
        if (++f.BannerTimer != kPromptSteps) return;
        f.BannerTimer = 0;
        f.BannerPhase = 0;
        break;  // round again into phase 0
      default:
        return;
    }
  }
}

}  // namespace zorb
