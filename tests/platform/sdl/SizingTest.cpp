#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/media/Sizing.h"
#include "tests/platform/sdl/SdlTestSupport.h"

namespace zorb {
namespace {

TEST(Sizing, TheWindowOpensAtTheLargestMultipleOf640By480WhoseFramedWindowFitsTheDesktop) {
  struct Case {
    int w, h;            // the desktop's usable area
    int frameW, frameH;  // the window manager's frame
    int scale;           // 0: fullscreen
  };
  const Case cases[] = {
      {1920, 1040, 0, 0, 2},  // a 1080-line screen less a panel
      {1920, 1040, 2, 26, 2}, {1920, 1080, 0, 0, 2},  {1280, 984, 0, 0, 2},  {1282, 984, 2, 24, 2},
      {1282, 984, 2, 25, 1},  // the frame no longer fits below
      {1280, 960, 0, 0, 2},   {1280, 960, 2, 26, 1},  {1279, 960, 0, 0, 1},  {1282, 990, 2, 30, 2},
      {1281, 990, 2, 30, 1},  {1366, 728, 0, 0, 1},   {1024, 768, 8, 40, 1}, {2560, 1400, 0, 0, 2},
      {2560, 1440, 0, 0, 3},  {2560, 1440, 2, 26, 2}, {3840, 2120, 0, 0, 4}, {5120, 2880, 0, 0, 6},
      {640, 480, 0, 0, 1},    {640, 480, 2, 26, 0},  // a 640 x 480 screen: fullscreen
      {640, 450, 0, 0, 0},    {320, 240, 0, 0, 0},    {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DefaultScale(c.w, c.h, c.frameW, c.frameH), c.scale)
        << c.w << " x " << c.h << ", frame " << c.frameW << " x " << c.frameH;
}

TEST(Sizing, APlaceFitsWhenItLiesWhollyOnOneScreen) {
  const std::vector<Rect> two = {{0, 0, 1920, 1050}, {1920, 0, 1280, 1024}};
  struct Case {
    Rect place;
    bool fits;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1050}, true},     {{100, 60, 1280, 960}, true},
      {{1920, 0, 1280, 1024}, true},  {{2000, 30, 640, 480}, true},
      {{-1, 60, 1280, 960}, false},   {{100, -1, 1280, 960}, false},
      {{700, 100, 1280, 960}, false},  // across the two screens
      {{100, 100, 1280, 960}, false},  // below the first screen's usable area
      {{3000, 0, 640, 480}, false},   {{5000, 5000, 640, 480}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaceFits(c.place, two), c.fits)
        << c.place.x << "," << c.place.y << " " << c.place.w << " x " << c.place.h;
  EXPECT_FALSE(PlaceFits({0, 0, 640, 480}, {}));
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
