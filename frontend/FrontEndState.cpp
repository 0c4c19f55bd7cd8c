/*
 * Gives observers a name for the screen that is up, and resets the game and front-end state
 * between games. The reset builds default objects, carries over the members that must survive and
 * moves the result over the old state, so a member added to either struct is cleared unless it is
 * also copied here.
 */
#include "frontend/FrontEndState.h"

#include <utility>

namespace zorb {

const char* ShownName(Shown shown) {
  switch (shown) {
    case Shown::Notice:
      return "notice";
    case Shown::Title:
      return "title";
    case Shown::Instructions:
      return "instructions";
    case Shown::Options:
      return "options";
    case Shown::Game:
      return "game";
    case Shown::Entry:
      return "entry";
  }
  return "notice";
}

void ClearForFrontEnd(GameState& s, FrontEndState& fe) {
  GameState cleared;
  // What FrontEndEntry keeps.
  cleared.Score = s.Score;
  // Moving out of s is harmless, since s is replaced as a whole below.
  cleared.ScoreText = std::move(s.ScoreText);
  cleared.SoundOn = s.SoundOn;
  cleared.ContinuousFire = s.ContinuousFire;
  cleared.ant.AntUnder1 = s.ant.AntUnder1;
  cleared.ant.AntUnder2 = s.ant.AntUnder2;
  // Not the game's own: the last game's wave, for observers, until the next game starts.
  cleared.Wave = s.Wave;
  // The per-slot tables are not touched.
  cleared.Palette = s.Palette;
  // Copied table by table because the crawler's remaining members must go back to their defaults.
  CrawlerState& c = cleared.crawler;
  const CrawlerState& o = s.crawler;
  c.SegPos = o.SegPos;
  c.SegStepX = o.SegStepX;
  c.SegStepY = o.SegStepY;
  c.SegVDir = o.SegVDir;
  c.SegResumeX = o.SegResumeX;
  c.SegUnder = o.SegUnder;
  c.SegDead = o.SegDead;
  c.SegGlyph = o.SegGlyph;
  c.SegDiving = o.SegDiving;
  s = std::move(cleared);
  FrontEndState kept;
  kept.Title = fe.Title;
  kept.HighScores = std::move(fe.HighScores);
  kept.PageLines = std::move(fe.PageLines);
  kept.PageLineColours = fe.PageLineColours;
  kept.ScrollStrip = fe.ScrollStrip;
  fe = std::move(kept);
}

}  // namespace zorb
