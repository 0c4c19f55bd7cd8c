/*
 * Checks how X11 and Wayland display names turn into the path of a local Unix socket, with an
 * empty string where no path can be given.
 */
#include <gtest/gtest.h>

#include "platform/sdl/DisplayProblem.h"

namespace zorb {
namespace {

TEST(DisplayProblem, DisplayNamesStandForTheirSockets) {
  struct Case {
    const char* display;
    const char* socket;  // empty: none this machine could check
  };
  // Only the digits between the colon and an optional dot reach the path: "unix:12.3" gives X12.
  const Case x[] = {
      {":0", "/tmp/.X11-unix/X0"},
      {":57", "/tmp/.X11-unix/X57"},
      {":1.0", "/tmp/.X11-unix/X1"},
      {"unix:12.3", "/tmp/.X11-unix/X12"},
      {"remote:0", ""},
      {"10.0.0.1:0", ""},
      {":", ""},
      {":x", ""},
      {"", ""},
  };
  for (const Case& c : x) EXPECT_EQ(XSocketPath(c.display), c.socket) << c.display;
  EXPECT_EQ(WaylandSocketPath("wayland-0", "/run/user/1000"), "/run/user/1000/wayland-0");
  EXPECT_EQ(WaylandSocketPath("/tmp/my-compositor", "/run/user/1000"), "/tmp/my-compositor");
  EXPECT_EQ(WaylandSocketPath("wayland-0", ""), "");
}

}  // namespace
}  // namespace zorb
