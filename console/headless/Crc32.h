// The CRC-32 of a text, as zlib computes it (the `expect hex` check). One function, so that a
// build without zlib can supply its own.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorb {

std::uint32_t Crc32(std::string_view bytes);

}  // namespace zorb
