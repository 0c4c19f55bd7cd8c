#include "platform/media/Sizing.h"

#include <algorithm>
#include <cstdint>

namespace zorb {

int DefaultScale(int usableWidth, int usableHeight, int frameWidth, int frameHeight) {
  int w = usableWidth - frameWidth, h = usableHeight - frameHeight;
  if (w < kShotWidth || h < kShotHeight) return 0;
  return std::min(w / kShotWidth, h / kShotHeight);
}

bool PlaceFits(const Rect& place, const std::vector<Rect>& screens) {
  for (const Rect& s : screens)
    if (place.x >= s.x && place.y >= s.y && place.x + place.w <= s.x + s.w &&
        place.y + place.h <= s.y + s.h)
      return true;
  return false;
}

std::vector<int> ScaleMap(int from, int to) {
  std::vector<int> map(static_cast<std::size_t>(std::max(to, 0)));
  // Pixel centres: target pixel i shows the source pixel under its centre. The whole factor
  // n repeats each source pixel n times; the remainder adds one more repeat to from * (to / from
  // - n) of them, spread evenly, which is exactly where the centres fall.
  for (int i = 0; i < to; ++i) {
    auto s = (2 * static_cast<std::int64_t>(i) + 1) * from / (2 * static_cast<std::int64_t>(to));
    map[static_cast<std::size_t>(i)] = static_cast<int>(std::min<std::int64_t>(s, from - 1));
  }
  return map;
}

Image Enlarge(const Image& picture, int width, int height) {
  std::vector<int> cols = ScaleMap(picture.width, width);
  std::vector<int> rows = ScaleMap(picture.height, height);
  Image out{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.pixels[static_cast<std::size_t>(y) * width + x] = picture.At(cols[x], rows[y]);
  return out;
}

}  // namespace zorb
