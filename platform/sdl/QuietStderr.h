// Standard error silenced for a while. The libraries under SDL print their own complaints
// there while SDL tries them one after another (ALSA when there is no sound card, the Wayland
// client when there is no compositor); the program says once, itself, what came of it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace zorb {

class QuietStderr {
 public:
  QuietStderr() : saved_(dup(2)) {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

}  // namespace zorb
