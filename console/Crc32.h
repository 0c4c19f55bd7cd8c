// The CRC-32 (the one zlib and PNG use) of a run of bytes. Kept behind this one function so
// that a build without zlib replaces a single file.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorb {

std::uint32_t Crc32(std::string_view bytes);

}  // namespace zorb
