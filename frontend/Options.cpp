// The two questions asked before every game: sound, and continuous fire.
#include <optional>

#include "frontend/FrontEnd.h"

namespace zorb {

namespace {

// Polls until Y, y, N or n: 1 for yes, 0 for no; nothing when the run stops first. Every
// other key is ignored and nothing is echoed.
std::optional<i16> AskYesNo(Console& con) {
  for (;;) {
    Key key;
    if (!PollUnlessStopped(con, key)) return std::nullopt;
    if (key.Is('Y') || key.Is('y')) return 1;
    if (key.Is('N') || key.Is('n')) return 0;
  }
}

}  // namespace

Screen OptionsDialogue(FrontEnd& g) {
  Console& con = g.con;
  // The message area is cleared in whatever colour was set last; the background is always 0.
  ClearMessageArea(con);
  con.SetColour(14, 0);
  con.Locate(23, 15, false);
  con.PrintText("Sound (Y/N)?", true);
  std::optional<i16> sound = AskYesNo(con);
  if (!sound) return Screen::Stop;
  g.s.SoundOn = *sound;

  // At 36 characters the second question covers the first.
  con.Locate(23, 3, false);
  con.PrintText("Would You Like Continuous Fire(Y/N)?", true);
  std::optional<i16> fire = AskYesNo(con);
  if (!fire) return Screen::Stop;
  g.s.ContinuousFire = *fire;

  con.Locate(1, 1, false);
  g.s.Score = 0;
  return Screen::Game;
}

}  // namespace zorb
