#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/media/Sizing.h"
#include "tests/platform/sdl/SdlTestSupport.h"

namespace zorb {
namespace {

TEST(Sizing, TheWindowOpensAtTheLargestMultipleOf640By480ThatFitsTheDesktop) {
  struct Case {
    int w, h;  // the desktop's usable area
    int scale;
  };
  const Case cases[] = {
      {1920, 1040, 2},  // a 1080-line screen less a panel
      {1920, 1080, 2}, {1280, 984, 2}, {1280, 960, 2},  {1279, 960, 1},  {1280, 959, 1},
      {1366, 728, 1},  {1024, 768, 1}, {2560, 1400, 2}, {2560, 1440, 3}, {3840, 2120, 4},
      {5120, 2880, 6}, {600, 400, 1},  {0, 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultScale(c.w, c.h), c.scale) << c.w << " x " << c.h;
}

// How many window pixels each picture pixel takes along one axis: the smallest and largest.
std::pair<int, int> Repeats(int from, int to) {
  std::map<int, int> count;
  for (int s : ScaleMap(from, to)) ++count[s];
  int lo = to, hi = 0;
  for (int s = 0; s < from; ++s) {
    lo = std::min(lo, count[s]);
    hi = std::max(hi, count[s]);
  }
  return {lo, hi};
}

// At every window size the picture is enlarged by the largest whole factor that fits its 4:3
// box, and the rest of the way by giving some rows and columns one pixel more, evenly: no
// picture pixel is dropped, none takes more than one pixel over the whole factor, and no
// colour outside the sixteen appears.
TEST(Sizing, EverySizeEnlargesByTheLargestWholeFactorAndRepeatsTheRestWithoutBlending) {
  struct Case {
    int w, h;          // the window
    int across, down;  // the whole factors of the columns and the rows
  };
  const Case cases[] = {
      {640, 480, 1, 1},   {1280, 960, 2, 2},  {1920, 1440, 3, 3}, {800, 600, 1, 1},
      {1024, 768, 1, 1},  {1000, 750, 1, 1},  {1920, 1080, 2, 2}, {1366, 768, 1, 1},
      {2560, 1440, 3, 3}, {3840, 2160, 4, 5}, {1000, 480, 1, 1},  {700, 900, 1, 1},
      {1300, 1000, 2, 2},
  };
  test::QuietBackend quiet;
  Console con(quiet, test::Instant());
  test::DrawFixture(con);
  Image picture = RenderPage(con.Screen().Bytes(), true);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    Rect box = FourByThreeIn(c.w, c.h);
    auto [colLo, colHi] = Repeats(kPictureWidth, box.w);
    auto [rowLo, rowHi] = Repeats(kPictureHeight, box.h);
    EXPECT_EQ(colLo, c.across);
    EXPECT_LE(colHi, c.across + 1);
    EXPECT_EQ(rowLo, c.down);
    EXPECT_LE(rowHi, c.down + 1);
    Image big = Enlarge(picture, box.w, box.h);
    long lit = 0, blended = 0;
    for (std::uint32_t p : big.pixels) {
      if (p == 0) continue;
      ++lit;
      blended += std::find(kPalette.begin(), kPalette.end(), p) == kPalette.end();
    }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(blended, 0);
  }
}

}  // namespace
}  // namespace zorb
