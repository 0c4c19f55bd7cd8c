#include "frontend/Observation.h"

#include "game/StateReport.h"

namespace zorb {

namespace {

// How many more hits a block code takes: 3, 2 or 1; 0 for a code that is no block.
int HitsLeft(int code) {
  switch (code) {
    case CellBlock:
      return 3;
    case CellBlockCracked:
      return 2;
    case CellBlockCrumbled:
      return 1;
    default:
      return 0;
  }
}

void AddList(std::string& out, const char* key, const std::array<int, kSegments + 1>& values) {
  out += ",\"";
  out += key;
  out += "\":[";
  for (int k = 1; k <= kSegments; ++k) {
    if (k > 1) out += ',';
    out += std::to_string(values[k]);
  }
  out += ']';
}

}  // namespace

std::string BlockString(const Game& g) {
  std::string blocks(kRows * kCols, '.');
  const int marked = g.s.Pal(PalMarkedBlock);
  for (int i = kCols; i < kRows * kCols; ++i) {
    int hits = HitsLeft(g.con.GetCell(2 * i));
    if (hits == 0) continue;
    bool isMarked = g.con.GetAttr(2 * i) == marked;
    blocks[i] = static_cast<char>((isMarked ? 'A' : '1') + hits - 1);
  }
  return blocks;
}

std::string ObserveJson(const FrontEnd& g) {
  const GameState& s = g.s;
  std::string out = StateJson(g.game);
  out.pop_back();  // the state's closing brace: the observation goes on from there
  out += ",\"screen\":\"";
  out += ShownName(g.shown);
  out += "\",\"over\":";
  out += g.gameOver ? '1' : '0';
  out += ",\"Wave\":" + std::to_string(s.Wave);
  out += ",\"lives\":" + std::to_string(s.BlastersLeft);
  const CrawlerState& c = s.crawler;
  // Segments off the field (parked) show 0 in all three.
  std::array<int, kSegments + 1> heads{}, steps{}, vdirs{};
  for (int k = 1; k <= kSegments; ++k) {
    if (c.SegPos[k] == Parked) continue;
    heads[k] = c.SegGlyph[k] == CellZorbHead ? 1 : 0;
    steps[k] = c.SegStepX[k] + c.SegStepY[k];
    vdirs[k] = c.SegVDir[k];
  }
  AddList(out, "SegHead", heads);
  AddList(out, "SegStep", steps);
  AddList(out, "SegVDir", vdirs);
  out += ",\"blocks\":\"" + BlockString(g.game) + "\"}";
  return out;
}

}  // namespace zorb
