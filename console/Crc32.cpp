/*
 * Runs zlib's crc32 once over the whole text, from the starting value 0.
 */
#include "console/Crc32.h"

#include <zlib.h>

namespace zorb {

std::uint32_t Crc32(std::string_view bytes) {
  uLong crc =
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  return static_cast<std::uint32_t>(crc);
}

}  // namespace zorb
