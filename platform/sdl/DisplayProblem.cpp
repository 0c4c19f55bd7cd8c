/*
 * Explains why the video did not start by trying the sockets that the environment's display names
 * stand for. DisplayProblem reads the variables, narrows them to the drivers asked for, turns each
 * name into a socket path and connects to it. A failed connection gives the system's reason; where
 * one succeeds, SDL's own message is given instead.
 */
#include "platform/sdl/DisplayProblem.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace zorb {

namespace {

// Empty if a server takes connections at path (or, for X, at the abstract socket of the same
// name that X servers on Linux listen on too); else why not.
std::string Unreachable(const std::string& path, bool alsoAbstract) {
  auto tryConnect = [](const std::string& name, bool abstract) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // An abstract name begins with a zero byte, which addr{} has already put there, so the name is
    // copied one byte further on.
    std::size_t at = abstract ? 1 : 0;
    if (name.size() + at >= sizeof addr.sun_path) return ENAMETOOLONG;
    std::memcpy(addr.sun_path + at, name.data(), name.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    // The length ends with the name, since in an abstract name trailing zeros would count and
    // stand for another socket.
    auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + name.size());
    // The error is taken before close, which may change errno.
    int err = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 ? 0 : errno;
    ::close(fd);
    return err;
  };
  int err = tryConnect(path, false);
  // When both attempts fail, the error of the path is kept, as the message names that path.
  if (err != 0 && alsoAbstract && tryConnect(path, true) == 0) err = 0;
  return err == 0 ? std::string() : path + ": " + std::strerror(err);
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string XSocketPath(std::string_view display) {
  std::size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) return {};
  std::string_view host = display.substr(0, colon);
  if (!host.empty() && host != "unix") return {};
  std::string_view number = display.substr(colon + 1);
  // "unix:57.0" leaves "57.0" here, cut to "57"; without a dot, find gives npos and the whole
  // number stays.
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return {};
  return "/tmp/.X11-unix/X" + std::string(number);
}

std::string WaylandSocketPath(std::string_view display, std::string_view runtimeDir) {
  if (!display.empty() && display[0] == '/') return std::string(display);
  if (runtimeDir.empty()) return {};
  return std::string(runtimeDir) + "/" + std::string(display);
}

std::string DisplayProblem(std::string_view sdlWhy) {
  std::string sdl = "SDL: " + std::string(sdlWhy);
  std::string wayland = Env("WAYLAND_DISPLAY"), x = Env("DISPLAY");
  // SDL_VIDEODRIVER names the drivers SDL may try (one, or a list by commas): only their
  // displays stood in the way.
  const std::string asked = Env("SDL_VIDEODRIVER");
  std::string askedFor;
  if (!asked.empty()) {
    bool askX = false, askWayland = false;
    // The last name has no comma after it, so its end is clamped to the size and the next start
    // lies past it: "x11,wayland" is read at 0 and 4, and 12 ends the loop.
    for (std::size_t at = 0; at <= asked.size();) {
      std::size_t comma = std::min(asked.find(',', at), asked.size());
      std::string name = asked.substr(at, comma - at);
      askX = askX || name == "x11";
      askWayland = askWayland || name == "wayland";
      at = comma + 1;
    }
    if (!askX && !askWayland)
      return "SDL cannot start the video driver SDL_VIDEODRIVER=" + asked + " asks for (" + sdl +
             ")";
    if (!askX) x.clear();
    // The compositor's usual name when none is given.
    if (!askWayland)
      wayland.clear();
    else if (wayland.empty())
      wayland = "wayland-0";
    askedFor = ", which SDL_VIDEODRIVER=" + asked + " asks for";
  }
  std::string said;
  if (!wayland.empty()) {
    std::string path = WaylandSocketPath(wayland, Env("XDG_RUNTIME_DIR"));
    std::string why = path.empty() ? "XDG_RUNTIME_DIR is not set" : Unreachable(path, false);
    said = "the Wayland display " + wayland + " (" + (why.empty() ? sdl : why) + ")";
  }
  if (!x.empty()) {
    std::string path = XSocketPath(x);
    // A display on another host, or a name that cannot be read, has no path: no socket is tried
    // and SDL's message stands as the reason.
    std::string why = path.empty() ? std::string() : Unreachable(path, true);
    said += (said.empty() ? "the X display " : " nor the X display ") + x + " (" +
            (why.empty() ? sdl : why) + ")";
  }
  if (said.empty()) return "no display found (" + sdl + ")" + askedFor;
  return "cannot open " + said + askedFor;
}

}  // namespace zorb
