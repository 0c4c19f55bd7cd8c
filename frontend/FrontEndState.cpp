#include "frontend/FrontEndState.h"

#include <utility>

namespace zorb {

void ClearForFrontEnd(GameState& s, FrontEndState& fe) {
  GameState cleared;
  // What FrontEndEntry keeps.
  cleared.Score = s.Score;
  cleared.ScoreText = std::move(s.ScoreText);
  cleared.SoundOn = s.SoundOn;
  cleared.ContinuousFire = s.ContinuousFire;
  cleared.ant.AntUnder1 = s.ant.AntUnder1;
  cleared.ant.AntUnder2 = s.ant.AntUnder2;
  // The per-slot tables are not touched.
  cleared.Palette = s.Palette;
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
