// Pictures saved as PNG files, written by libpng.
#pragma once

#include <string>

#include "platform/media/Picture.h"

namespace zorb {

// Encodes image as an 8-bit RGB PNG file's bytes. On failure returns false and says why.
bool EncodePng(const Image& image, std::string& bytes, std::string& why);
// Writes image as an 8-bit RGB PNG. On failure returns false and says why.
bool WritePng(const std::string& path, const Image& image, std::string& why);
// Reads an 8-bit RGB PNG (for tests and tools).
bool ReadPng(const std::string& path, Image& image, std::string& why);

}  // namespace zorb
