// Which OpenGL renderer a window on this display would be given, asked in a child process so
// that this one loads no OpenGL at all: a software rasteriser (Mesa's llvmpipe and the like)
// starts its own threads and tens of megabytes that stay for the whole run, even when the
// window then draws on the processor instead.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace zorb {

// GL's renderer string for a window of SDL's video driver, or an empty string when the driver
// started but gave no OpenGL context. Nothing when the question could not be answered: the
// video did not start, the child failed or took longer than limit (it is then killed), or SDL's
// video runs in this process already (a child would share its connection to the display).
std::optional<std::string> ProbeGlRenderer(std::chrono::milliseconds limit);

}  // namespace zorb
