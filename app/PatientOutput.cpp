/*
 * Wraps a descriptor in a stdio stream whose write function loops until the bytes are taken,
 * sleeping in poll while the descriptor is full.
 */
#include "app/PatientOutput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace zorb {

namespace {

ssize_t WritePatiently(void* cookie, const char* bytes, std::size_t size) {
  int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(cookie));
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      // The wait has no time limit; a signal that interrupts it only leads back to write.
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    // What was written counts; the failure shows at the next write or flush.
    return done > 0 ? static_cast<ssize_t>(done) : -1;
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

std::FILE* OpenPatientOutput(int fd) {
  cookie_io_functions_t io{};
  io.write = WritePatiently;
  // The descriptor number itself travels as the cookie, so nothing needs allocating or freeing.
  return fopencookie(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), "w", io);
}

}  // namespace zorb
