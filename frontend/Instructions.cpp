// The instruction page: nineteen lines wiped into the field while the banner runs on.
#include "frontend/FrontEnd.h"

namespace zorb {

namespace {

// Line i stands in row i + 1, columns 2 to 27.
constexpr const char* kPageLines[19] = {
    "                          ",  //
    "         ZORBLING         ",  //
    "                          ",  //
    " The object of this game  ",  //
    " is to destroy all the    ",  //
    " moving enemies before    ",  //
    " they can destroy you!    ",  //
    "                          ",  //
    " You get 3 blasters to    ",  //
    " begin with and a BONUS   ",  //
    " blaster every 12000      ",  //
    " points.                  ",  //
    "                          ",  //
    "  Num Lock    - left      ",  //
    "  Scroll Lock - right     ",  //
    "  Left Shift  - up        ",  //
    "  Alt Key     - down      ",  //
    "  Caps Lock   - to shoot  ",  //
    "                          ",  //
};

constexpr int kPollsPerBannerStep = 200;

}  // namespace

void SetPageLines(FrontEnd& g) {
  for (int i = 1; i <= 19; ++i) g.fe.PageLines[i] = kPageLines[i - 1];
}

Screen InstructionPage(FrontEnd& g) {
  Console& con = g.con;
  FrontEndState& f = g.fe;

  int wipe = RandomColour(con);
  PutWipeBar(con, 27, 2, 20, wipe);
  con.Pause(3000);
  for (int col = 27; col >= 2; --col) {
    for (int row = 2; row <= 20; ++row) {
      int line = row - 1;
      int off = CellOffset(row, col);
      con.PutCell(off, static_cast<unsigned char>(f.PageLines[line][col - 2]));
      con.PutAttr(off, f.PageLineColours[line]);
      if (col != 2) PutWipeBar(con, col - 1, row, row, wipe);
    }
    con.Pause(3000);
  }
  SetUpTitleSegments(g);

  // The frame's hint gives way to a shorter one; a line piece fills the cell left over.
  con.Locate(25, 8, false);
  con.SetColour(4, 0);
  con.PrintText("Press any key to continue", false);
  con.SetColour(1, 0);
  con.PrintText("\xC4", false);

  for (;;) {
    Key key;
    if (!PollUnlessStopped(con, key)) return Screen::Stop;
    if (key.Is(' ')) return Screen::Options;
    if (!key.Empty()) {
      con.Locate(25, 8, false);
      con.SetColour(9, 0);
      con.PrintText("Press 'I' For Instructions", false);
      RefreshField(g);
      SetUpTitleSegments(g);
      return Screen::Attract;
    }
    // PollCount 0 says a banner step is due; StepCount counts the polls in between.
    if (f.PollCount == 0) BannerStep(g);
    ++f.StepCount;
    if (f.StepCount == kPollsPerBannerStep) {
      f.StepCount = 0;
      f.PollCount = 0;
    } else {
      f.PollCount = 1;
    }
  }
}

}  // namespace zorb
