// Pictures saved as PNG files, written by libpng.
#pragma once

#include <string>

#include "console/media/Picture.h"

namespace zorb {

// Writes image as an 8-bit RGB PNG. On failure returns false and says why.
bool WritePng(const std::string& path, const Image& image, std::string& why);
// Reads an 8-bit RGB PNG (for tests and tools).
bool ReadPng(const std::string& path, Image& image, std::string& why);

// The page as a screenshot: the 4:3 picture at 640 x 480, the foreground of blinking cells shown.
Image Screenshot(const PageBytes& page);

}  // namespace zorb
