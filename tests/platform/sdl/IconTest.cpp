#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/media/Icon.h"
#include "platform/media/Picture.h"

namespace zorb {
namespace {

std::uint32_t IconAt(const std::vector<std::uint8_t>& rgba, int size, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * size + x) * 4;
  return (std::uint32_t{rgba[i]} << 16) | (std::uint32_t{rgba[i + 1]} << 8) | rgba[i + 2];
}

// The 16-pixel icon is the crawler's head exactly as the window draws it: a page with the head
// byte, yellow on black, in its first cell gives the same 16 x 16 pixels there.
TEST(Icon, AtSixteenPixelsIsTheHeadCellAsTheWindowDrawsIt) {
  PageBytes page{};
  page[0] = 2;     // the crawler's head
  page[1] = 0x0E;  // yellow on black
  const Image picture = RenderPage(page, true);
  const auto icon = IconPixels(16);
  ASSERT_EQ(icon.size(), 16u * 16u * 4u);
  int lit = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(IconAt(icon, 16, x, y), picture.At(x, y)) << x << "," << y;
      EXPECT_EQ(icon[(y * 16 + x) * 4 + 3], 0xFF) << x << "," << y;
      lit += IconAt(icon, 16, x, y) == kPalette[14];
    }
  EXPECT_GT(lit, 16);  // a face, not a blank cell
}

// Every size of the theme is the 16-pixel icon enlarged with whole, sharp dots; any other size
// still fills every pixel with one of the two colours, opaque.
TEST(Icon, LargerSizesEnlargeTheSixteenPixelIcon) {
  const auto base = IconPixels(16);
  for (int size : {32, 48, 256}) {
    const auto icon = IconPixels(size);
    ASSERT_EQ(icon.size(), static_cast<std::size_t>(size) * size * 4) << size;
    const int k = size / 16;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        ASSERT_EQ(IconAt(icon, size, x, y), IconAt(base, 16, x / k, y / k))
            << size << ": " << x << "," << y;
  }
  for (int size : {1, 20, 100}) {
    const auto icon = IconPixels(size);
    ASSERT_EQ(icon.size(), static_cast<std::size_t>(size) * size * 4) << size;
    for (std::size_t i = 0; i < icon.size(); i += 4) {
      const std::uint32_t c =
          IconAt(icon, size, static_cast<int>(i / 4 % size), static_cast<int>(i / 4 / size));
      EXPECT_TRUE(c == kPalette[14] || c == kPalette[0]) << size << " pixel " << i / 4;
      EXPECT_EQ(icon[i + 3], 0xFF) << size << " pixel " << i / 4;
    }
  }
}

TEST(Icon, NoSizeGivesNoPixels) {
  EXPECT_TRUE(IconPixels(0).empty());
  EXPECT_TRUE(IconPixels(-16).empty());
}

}  // namespace
}  // namespace zorb
