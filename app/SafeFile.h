// Writing a file so that a crash, a full disk or a killed program never leaves it half-written.
#pragma once

#include <string>
#include <string_view>

namespace zorb {

// Writes bytes to a new file beside path, flushes it to the disk, renames it over path and
// flushes the folder, so that path holds either its old contents or all of bytes. Refuses a
// path that exists and is not a regular file. On failure path is unchanged, nothing is left
// behind, and why says what went wrong.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& why);

}  // namespace zorb
