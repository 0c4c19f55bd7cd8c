// Where the window was when the program last ended, kept between runs in a small text file
// ($XDG_STATE_HOME/zorbling/window) written as safely as the high-score table:
//
//   zorbling window 1
//   x 120
//   y 70
//   width 1280
//   height 960
//   fullscreen 0
//
// The position and size are those of the window's inside; while fullscreen, of the place it
// goes back to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/sdl/WindowFactory.h"

namespace zorb {

std::string WindowPlaceText(const WindowPlace& place);
// The place the text holds; nothing, with why, if it is not such a file.
std::optional<WindowPlace> ParseWindowPlace(std::string_view text, std::string& why);

enum class WindowFileRead { kMissing, kOk, kBad };
// Reads the file at path into place. kBad, with why, for a file that cannot be read or used.
WindowFileRead ReadWindowFile(const std::string& path, WindowPlace& place, std::string& why);
// Replaces the file at path (creating its folder) with place; on failure says why and leaves
// the file as it was.
bool WriteWindowFile(const std::string& path, const WindowPlace& place, std::string& why);

}  // namespace zorb
