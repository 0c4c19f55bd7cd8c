// Writes the program's icon as PNG files in the folders of the hicolor icon theme.
//
// usage: zorbling_icongen OUTPUT_DIR
//
// Writes OUTPUT_DIR/NxN/apps/zorbling.png for N = 16, 32, 48 and 256. Each file is written
// under a temporary name first and renamed when complete, so a failed run leaves no half file.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "platform/media/Icon.h"

namespace {

bool WriteIcon(const std::filesystem::path& dir, int size) {
  const std::string name = std::to_string(size) + "x" + std::to_string(size);
  const std::filesystem::path folder = dir / name / "apps";
  const std::filesystem::path path = folder / "zorbling.png";
  const std::filesystem::path part = folder / "zorbling.png.part";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::cerr << "zorbling_icongen: cannot create " << folder << ": " << ec.message() << "\n";
    return false;
  }
  const auto pixels = zorb::IconPixels(size);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, part.c_str(), 0, pixels.data(), 0, nullptr)) {
    std::cerr << "zorbling_icongen: cannot write " << part << ": " << image.message << "\n";
    std::filesystem::remove(part, ec);
    return false;
  }
  std::filesystem::rename(part, path, ec);
  if (ec) {
    std::cerr << "zorbling_icongen: cannot rename to " << path << ": " << ec.message() << "\n";
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zorbling_icongen OUTPUT_DIR\n";
    return 2;
  }
  for (int size : {16, 32, 48, 256}) {
    if (!WriteIcon(argv[1], size)) return 1;
  }
  return 0;
}
