/*
 * Converts between 0xRRGGBB pixels in memory and PNG data through libpng's simplified API.
 * Encoding packs the pixels into three bytes each and yields the finished bytes in a string, which
 * writing then puts on disk; reading unpacks the same layout into pixels. Failures return false,
 * with the text from libpng or errno in why.
 */
#include "platform/media/Png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zorb {

bool EncodePng(const Image& image, std::string& bytes, std::string& why) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
  // One pixel becomes three bytes, red first, each cast dropping the higher bits: 0xAA5500 gives
  // AA, 55, 00.
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    rgb[i * 3] = static_cast<std::uint8_t>(image.pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<std::uint8_t>(image.pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<std::uint8_t>(image.pixels[i]);
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // First ask for the size, then encode into a buffer of that size.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    why = png.message;
    png_image_free(&png);
    return false;
  }
  bytes.resize(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) {
    why = png.message;
    png_image_free(&png);
    return false;
  }
  bytes.resize(size);
  return true;
}

// Writes the encoded bytes over path; a failure never removes path.
bool WritePng(const std::string& path, const Image& image, std::string& why) {
  std::string bytes;
  // Encoding comes before the open because "wb" empties an existing file: a picture that cannot be
  // encoded leaves the old file as it was.
  if (!EncodePng(image, bytes, why)) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    why = std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  if (!ok) why = std::strerror(errno);
  // fclose stands first in the test so that it runs whatever ok says; its error goes into why only
  // when no earlier one is there.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  return ok;
}

bool ReadPng(const std::string& path, Image& image, std::string& why) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    why = png.message;
    return false;
  }
  // Set before PNG_IMAGE_SIZE, which works out the buffer size from the format: three bytes a
  // pixel here.
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    why = png.message;
    png_image_free(&png);
    return false;
  }
  // image is first changed here, so a failed read leaves it untouched.
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] =
        (std::uint32_t{rgb[i * 3]} << 16) | (std::uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
  return true;
}

}  // namespace zorb
