// The attract cycle: the title letters crawl down the field like the game's crawler, line up
// in row 20, rise to row 4 and read as the title; a legend of the pieces follows, then a new
// field and a new crawl. The keyboard is watched throughout.
#include <optional>

#include "frontend/FrontEnd.h"

namespace zorb {

namespace {

constexpr int kLetterColour = 14;
constexpr int kCrawlEnd = 1540;      // segment 1 at row 20, column 11: the letters are lined up
constexpr int kTurningLimit = 1522;  // row 20, column 2: beyond it a letter keeps its step
constexpr int kColumn2Byte = ColumnByte(2);    // 2
constexpr int kColumn27Byte = ColumnByte(27);  // 52
constexpr int kPollsPerLegendStep = 150;
constexpr int kLegendSteps = 80;

// A key read in any phase: the space bar goes to the options, "I" or "i" to the instruction
// page, anything else is dropped.
std::optional<Screen> ReadAttractKey(FrontEnd& g) {
  Key key;
  if (!PollUnlessStopped(g.con, key)) return Screen::Stop;
  if (key.Is(' ')) return Screen::Options;
  if (key.Is('I') || key.Is('i')) return Screen::Instructions;
  return std::nullopt;
}

void PrintLegendLine(Console& con, int row, int col, int colour, const char* text) {
  con.Locate(row, col, false);
  con.SetColour(colour, 0);
  con.PrintText(text, true);
}

}  // namespace

void SetUpTitleSegments(FrontEnd& g) {
  for (int k = 1; k <= 8; ++k) {
    TitleSegment& t = g.fe.Title[k];
    t.Pos = static_cast<i16>(kRowBytes + 2 * k);
    t.StepX = 2;
    t.Drop = 0;
  }
}

Screen AttractCycle(FrontEnd& g) {
  for (;;) {
    if (auto next = CrawlPhase(g)) return *next;
    ClearForRise(g);
    if (auto next = RisePhase(g)) return *next;
    ShowLegend(g);
    if (auto next = LegendPhase(g)) return *next;
  }
}

std::optional<Screen> CrawlPhase(FrontEnd& g) {
  Console& con = g.con;
  FrontEndState& f = g.fe;
  for (;;) {
    if (f.Title[1].Pos == kCrawlEnd) return std::nullopt;
    TitleSegment& t = f.Title[f.TitleTurn];
    if (t.Pos <= kTurningLimit) {
      if (t.Drop != 0) {
        t.Drop = 0;
        t.StepX = t.ResumeX;
      }
      int ahead = con.GetCell(t.Pos + t.StepX);
      int columnByte = t.Pos % kRowBytes;
      if (ahead == CellBlock || (columnByte == kColumn2Byte && t.StepX == -2) ||
          (columnByte == kColumn27Byte && t.StepX == 2)) {
        t.ResumeX = static_cast<i16>(-t.StepX);
        t.Drop = kRowBytes;
        t.StepX = 0;
      }
    }
    con.PutCell(t.Pos, CellEmpty);
    t.Pos = static_cast<i16>(t.Pos + t.StepX + t.Drop);
    con.PutCell(t.Pos, t.Letter);
    con.PutAttr(t.Pos, kLetterColour);

    if (--f.TitleTurn == 0) {
      f.TitleTurn = 8;
      if (auto next = ReadAttractKey(g)) return next;
      BannerStep(g);
      con.Pause(8000);
    }
  }
}

void ClearForRise(FrontEnd& g) {
  // Row 20, where the letters stand, is left alone.
  for (int row = 2; row <= 19; ++row) {
    for (int col = 2; col <= 27; ++col) {
      int off = CellOffset(row, col);
      g.con.PutCell(off, CellEmpty);
      g.con.PutAttr(off, kLetterColour);
    }
  }
}

std::optional<Screen> RisePhase(FrontEnd& g) {
  Console& con = g.con;
  for (int x = 1; x <= 16; ++x) {
    con.Pause(4500);
    if (auto next = ReadAttractKey(g)) return next;
    // The cleared cells are already in the letters' colour.
    for (int k = 1; k <= 8; ++k) {
      TitleSegment& t = g.fe.Title[k];
      con.PutCell(t.Pos, CellEmpty);
      t.Pos = static_cast<i16>(t.Pos - kRowBytes);
      con.PutCell(t.Pos, t.Letter);
    }
    if (x % 2 == 1) BannerStep(g);
  }
  return std::nullopt;
}

void ShowLegend(FrontEnd& g) {
  Console& con = g.con;
  PrintLegendLine(con, 2, 3, 3, "VORERU RAZORAVI PRESENTS");
  PrintLegendLine(con, 6, 3, 5, "\x7F - blaster");
  PrintLegendLine(con, 8, 3, 4,
                  "\x02 - zorb-head\xF9"
                  "100 points");
  PrintLegendLine(con, 10, 3, 2,
                  "\x01 - zorb-body\xF9"
                  "10  points");
  PrintLegendLine(con, 12, 3, 8,
                  "@ - snail    \xF9"
                  "200 points");
  PrintLegendLine(con, 14, 2, 9,
                  "^\x9D^- bat  \xF9"
                  "300-900 points");
  PrintLegendLine(con, 16, 2, 6,
                  "\x99\x1A - army ant\xF9"
                  "1000 points");
}

std::optional<Screen> LegendPhase(FrontEnd& g) {
  FrontEndState& f = g.fe;
  f.PollCount = 0;
  f.StepCount = 0;
  for (;;) {
    if (++f.PollCount == kPollsPerLegendStep) {
      f.PollCount = 0;
      ++f.StepCount;
    }
    if (auto next = ReadAttractKey(g)) return next;
    if (f.PollCount == 0) BannerStep(g);
    if (f.StepCount == kLegendSteps) {
      f.PollCount = 0;
      f.StepCount = 0;
      RefreshField(g);
      SetUpTitleSegments(g);
      return std::nullopt;
    }
  }
}

}  // namespace zorb
