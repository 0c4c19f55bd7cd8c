// The crawler: twelve segment slots, one of which moves in each pass (the one whose number is
// Turn). Segments run sideways, drop or climb a row when they meet a block, another segment or a
// side edge, bounce between rows 18 and 25, and dive straight down at a marked block. A body
// follows the slot numbered one lower; when it no longer does, it becomes a head for good. A
// segment shot leaves a block where it stood.
#include "game/Creatures.h"

namespace zorb {

namespace {

void AdvanceTurn(GameState& s) {
  s.Turn = static_cast<i16>(s.Turn + 1 == kSegments + 1 ? 1 : s.Turn + 1);
}

// Segment k stops diving and sets off to the right, to go up or down a row (vdir) when it next
// turns.
void EndDive(CrawlerState& c, int k, int vdir) {
  c.SegDiving[k] = 0;
  c.SegStepX[k] = kStepRight;
  c.SegStepY[k] = 0;
  c.SegResumeX[k] = 0;
  c.SegVDir[k] = static_cast<i16>(vdir);
}

// A segment glyph with no live segment at either of the shot's two cells: the shot ends and the
// stray glyphs are wiped, with no score and no segment counted. Nothing is written at Parked.
void StrayCrawlerHit(Game& g) {
  GameState& s = g.s;
  for (int off : {s.ShotPos - kRowBytes, static_cast<int>(s.ShotPos)}) {
    int code = g.con.GetCell(off);
    if (IsSegmentCode(code)) g.con.PutCell(off, CellEmpty);
  }
  s.ShotPos = Parked;
}

}  // namespace

// Heads enter each at a random cell of row 2, direction first, then column; bodies enter in the
// last head's cell behind it. Whatever was in the entry cell is overwritten and not remembered.
void EnterSegment(Game& g) {
  GameState& s = g.s;
  CrawlerState& c = s.crawler;
  const int k = s.Turn;
  if (c.HeadCount >= k) {
    c.SegGlyph[k] = CellZorbHead;
    c.EntryDir = static_cast<i16>(g.con.RndBelow(2));
    c.EntryPos = static_cast<i16>(kRow2 + 2 * g.con.RndBelow(38));
  } else {
    c.SegGlyph[k] = CellZorbBody;
  }
  c.SegPos[k] = c.EntryPos;
  c.SegStepX[k] = static_cast<i16>(c.EntryDir == 0 ? 2 : -2);
  g.con.PutAttr(c.EntryPos, s.Pal(PalZorb));
  g.con.PutCell(c.EntryPos, c.SegGlyph[k]);
  c.SegDead[k] = 0;
  ++c.NextEntry;
  if (c.NextEntry == kSegments + 1) c.AllEntered = 1;
  c.EntryWait = 1;
}

void CrawlerStep(Game& g) {
  GameState& s = g.s;
  CrawlerState& c = s.crawler;
  Console& con = g.con;
  const int k = s.Turn;

  // 1-2. Entry, one slot per cycle plus one pass, so that each body enters one cell behind the
  // segment before it.
  if (k == c.NextEntry && c.AllEntered == 0 && c.EntryWait == 0) EnterSegment(g);
  if ((c.EntryWait == 1 && k - 1 == c.NextEntry) || (k == 1 && c.NextEntry == kSegments))
    c.EntryWait = 0;

  // 3. An empty slot spends its pass idling; this is what paces the early waves.
  if (c.SegDead[k] == 1) {
    con.Pause(c.IdleSlotDelay);
    AdvanceTurn(s);
    return;
  }

  // 4. A vertical move lasts one step; then the segment runs on the other way.
  if (c.SegStepY[k] != 0) {
    c.SegStepY[k] = 0;
    c.SegStepX[k] = c.SegResumeX[k];
  }

  // 5-8. Look ahead, bounce between rows 18 and 25, notice a marked block, turn.
  const int pos = c.SegPos[k];
  const int ahead = con.GetCell(pos + c.SegStepX[k]);
  const int col = pos % kRowBytes;
  if ((pos > kLastByteRow24 && c.SegVDir[k] == kRowBytes) ||
      (pos < kRow19 && c.SegVDir[k] == -kRowBytes))
    c.SegVDir[k] = static_cast<i16>(-c.SegVDir[k]);
  if (IsBlockCode(ahead)) {
    // The attribute of the cell to the right when moving right, otherwise of the cell to the
    // left.
    const int attr = con.GetAttr(c.SegStepX[k] == 2 ? pos + 2 : pos - 2);
    if (attr == s.Pal(PalMarkedBlock)) c.SegDiving[k] = 1;
  }
  if (IsBlockCode(ahead) || IsSegmentCode(ahead) ||
      (col == kColumn1Byte && c.SegStepX[k] == kStepLeft) ||
      (col == kColumn40Byte && c.SegStepX[k] == kStepRight)) {
    c.SegResumeX[k] = static_cast<i16>(-c.SegStepX[k]);
    c.SegStepY[k] = c.SegVDir[k];
    c.SegStepX[k] = 0;
  }

  // 9. The first segment on row 25 starts the reinforcements.
  if (c.ReachedBottom == 0 && pos > kLastByteRow24) {
    c.ReachedBottom = 1;
    c.ReinforceGap = 70;
  }
  // 10-11. A dive ends on row 25 with one step right and a climb at the next turn.
  if (c.SegDiving[k] == 1 && pos > kLastByteRow24) {
    EndDive(c, k, kStepUp);
  }
  if (c.SegDiving[k] == 1) {
    c.SegStepX[k] = 0;
    c.SegStepY[k] = kRowBytes;
  }

  // 12. A segment that does not step into the cell its leader has just left is a head from
  // now on. A destroyed leader (parked) always breaks the chain.
  const int step = c.SegStepX[k] + c.SegStepY[k];
  if (k > 1 && pos + step != c.SegPos[k - 1] - c.SegStepY[k - 1] - c.SegStepX[k - 1])
    c.SegGlyph[k] = CellZorbHead;

  // 13-15. Put back the block the segment covered (in the block colour, so a mark is lost), or
  // whatever else it remembered, then move and draw.
  const int entered = con.GetCell(pos + step);
  if (IsBlockCode(c.SegUnder[k])) con.PutAttr(pos, s.Pal(PalBlock));
  con.PutCell(pos, c.SegUnder[k]);
  c.SegPos[k] = static_cast<i16>(pos + step);
  con.PutCell(c.SegPos[k], c.SegGlyph[k]);
  con.PutAttr(c.SegPos[k], s.Pal(PalZorb));

  // 16. Onto the shot: the segment is destroyed, and the same slot moves again next pass.
  if (c.SegPos[k] == s.ShotPos) return CrawlerHit(g);
  c.SegUnder[k] = static_cast<i16>(BlockOrEmpty(entered));

  AdvanceTurn(s);
}

void ParkSegments(CrawlerState& c) {
  for (int k = 1; k <= kSegments; ++k) {
    c.SegDead[k] = 1;
    c.SegVDir[k] = kRowBytes;
    c.SegDiving[k] = 0;
    c.SegPos[k] = Parked;
  }
}

// A new head in row 18 at the left or right edge, in the highest-numbered empty slot. The gap
// between reinforcements shrinks by 5 each time down to 5.
void Reinforce(Game& g) {
  GameState& s = g.s;
  CrawlerState& c = s.crawler;
  c.ReinforceTimer = 0;
  int k = kSegments;
  while (k >= 1 && c.SegDead[k] != 1) --k;
  if (k == 0) return;
  if (c.ReinforceGap != 5) c.ReinforceGap = static_cast<i16>(c.ReinforceGap - 5);
  c.SegDead[k] = 0;
  if (g.con.RndBelow(2) == 0) {
    c.SegStepX[k] = 2;
    c.SegPos[k] = kRow18;
  } else {
    c.SegStepX[k] = -2;
    c.SegPos[k] = kRow18 + kColumn40Byte;
  }
  g.con.PutCell(c.SegPos[k], CellZorbHead);
  g.con.PutAttr(c.SegPos[k], s.Pal(PalZorb));
  --s.SegmentsDown;
}

// The shot ends; while it has not left the blaster's cell (ShotJustFired), that cell is left
// alone.
void CrawlerHit(Game& g) {
  GameState& s = g.s;
  CrawlerState& c = s.crawler;
  s.ShotActive = 0;
  if (s.ShotJustFired == 0) g.con.PutCell(s.ShotPos, CellEmpty);

  // The highest-numbered slot at either cell is the one destroyed.
  int hit = 0;
  for (int k = 1; k <= kSegments; ++k)
    if (c.SegPos[k] == s.ShotPos - kRowBytes || c.SegPos[k] == s.ShotPos) hit = k;
  if (hit == 0) return StrayCrawlerHit(g);

  ++s.SegmentsDown;
  c.SegDead[hit] = 1;
  g.con.PutCell(c.SegPos[hit], CellBlock);
  g.con.PutAttr(c.SegPos[hit], s.Pal(PalBlock));
  AddScore(g, c.SegGlyph[hit] == CellZorbBody ? 10 : 100);
  if (c.SegPos[hit] >= kRow18) ++s.LowBlockCount;

  // The diving followers of a diving segment, up to the next head, stop diving and set off to
  // the right. The sweep ends before the last slot.
  if (c.SegDiving[hit] == 1 && hit != kSegments) {
    c.SegUnder[hit] = 0;
    for (int j = hit + 1;
         j <= kSegments - 1 && c.SegGlyph[j] != CellZorbHead && c.SegDiving[j] == 1; ++j)
      EndDive(c, j, kStepDown);
  }
  // The segment behind becomes a head.
  if (hit != kSegments) c.SegGlyph[hit + 1] = CellZorbHead;
  c.SegGlyph[hit] = CellZorbHead;
  c.SegPos[hit] = Parked;
  s.ShotPos = Parked;
}

}  // namespace zorb
