/*
 * Forks a child that starts SDL video and OpenGL and reports through a pipe, while the parent
 * collects the text until the pipe ends or the time is up. The child is reaped before the answer
 * is read out of the text. The lines sent tell the outcomes apart: no "video" line means no
 * answer, and "video" without "gl " means no OpenGL.
 */
#include "platform/sdl/GlProbe.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace zorb {

namespace {

// A write may take part of the text, so the rest is sent again; an error other than an
// interruption ends the attempt silently, and the parent then judges by what arrived.
void WriteAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The child: says "video" once SDL's video has started, then "gl " and the renderer string
// once a hidden OpenGL window has a context. It ends without cleaning up (the display closes
// its windows) and without running anything of the parent's at exit.
[[noreturn]] void Probe(int out) {
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) ::dup2(null, STDERR_FILENO);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) _exit(1);
  WriteAll(out, "video\n");
  SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w || !SDL_GL_CreateContext(w)) _exit(0);
  using GetString = const unsigned char* (*)(unsigned);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = get ? get(kGlRenderer) : nullptr;
  if (name) {
    WriteAll(out, "gl ");
    WriteAll(out, reinterpret_cast<const char*>(name));
    WriteAll(out, "\n");
  }
  _exit(0);
}

}  // namespace

std::optional<std::string> ProbeGlRenderer(std::chrono::milliseconds limit) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return std::nullopt;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(fds[0]);
    Probe(fds[1]);
  }
  ::close(fds[1]);
  std::string said;
  // A fixed deadline, with the time left worked out anew each round, keeps interruptions and small
  // reads from extending the limit.
  auto until = std::chrono::steady_clock::now() + limit;
  bool ended = false;
  while (!ended) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[512];
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means that no write end is open any more. The parent closed its own copy after
    // the fork; otherwise this end would not come.
    if (n <= 0) ended = true;
    if (n > 0) said.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  // Waiting also after a kill keeps the child from staying behind as a zombie.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended || said.rfind("video\n", 0) != 0) return std::nullopt;
  std::size_t gl = said.find("gl ");
  if (gl == std::string::npos) return std::string();
  std::size_t end = said.find('\n', gl);
  // For "video\ngl ABC\n" gl is 6 and end is 12, so 12 - 6 - 3 = 3 characters are taken: "ABC".
  return said.substr(gl + 3, end == std::string::npos ? std::string::npos : end - gl - 3);
}

}  // namespace zorb
