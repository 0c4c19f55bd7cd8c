/*
 * Turns the current values of a game into one JSON object on a single line. StateJson reads the
 * game state and the console and hands each value to a JsonObject, which appends it to one growing
 * string and closes the brace at the end. Keys come out in the order of the calls, and
 * CompareStates pairs fields by position, so moving a call changes what a script's expected state
 * must look like.
 */
#include "game/StateReport.h"

namespace zorb {

namespace {

class JsonObject {
 public:
  void Add(const char* key, long long value) {
    Key(key);
    out_ += std::to_string(value);
  }
  template <typename Array>
  void AddList(const char* key, const Array& values, int first, int last) {
    Key(key);
    out_ += '[';
    for (int i = first; i <= last; ++i) {
      if (i > first) out_ += ',';
      out_ += std::to_string(values[i]);
    }
    out_ += ']';
  }
  std::string Close() { return out_ + "}"; }

 private:
  void Key(const char* key) {
    // The text starts as a lone '{', so a size above 1 means a field is already there and a comma
    // must come first.
    out_ += out_.size() > 1 ? ",\"" : "\"";
    out_ += key;
    out_ += "\":";
  }
  std::string out_ = "{";
};

}  // namespace

std::string StateJson(const Game& g) {
  const GameState& s = g.s;
  const Console& con = g.con;
  JsonObject j;
  j.Add("passes", con.Passes());
  j.Add("polls", con.Polls());
  // The cast drops any fraction, so the two floating-point fields print as integers.
  j.Add("Score", static_cast<long long>(s.Score));
  j.Add("NextBonus", static_cast<long long>(s.NextBonus));
  j.Add("BlastersLeft", s.BlastersLeft);
  j.Add("Turn", s.Turn);
  j.Add("HeadCount", s.crawler.HeadCount);
  j.Add("IdleSlotDelay", s.crawler.IdleSlotDelay);
  j.Add("AntChance", s.ant.AntChance);
  j.Add("LowBlockCount", s.LowBlockCount);
  j.Add("SegmentsDown", s.SegmentsDown);
  j.Add("SoundOn", s.SoundOn);
  j.Add("ContinuousFire", s.ContinuousFire);
  j.Add("ShotActive", s.ShotActive);
  j.Add("ShotPos", s.ShotPos);
  j.Add("BlasterPos", s.BlasterPos);
  j.Add("SnailActive", s.snail.SnailActive);
  j.Add("SnailPos", s.snail.SnailPos);
  j.Add("BatActive", s.bat.BatActive);
  j.Add("BatPos", s.bat.BatPos);
  j.Add("BatTimer", s.bat.BatTimer);
  j.Add("AntActive", s.ant.AntActive);
  j.Add("AntPos", s.ant.AntPos);
  j.Add("RndState", g.con.GetRandomState());
  j.Add("Paused", con.PausedCounts());
  j.AddList("Palette", s.Palette, 1, kPaletteSize);
  j.AddList("SegPos", s.crawler.SegPos, 1, kSegments);
  return j.Close();
}

}  // namespace zorb
