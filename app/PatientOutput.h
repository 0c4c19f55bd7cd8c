// Standard output for a headless run that another program may have left non-blocking (a bot
// that shares its descriptor, a shell after a program that crashed): a full pipe then makes a
// write fail with EAGAIN, where the run should wait for the reader as a blocking write would.
#pragma once

#include <cstdio>

namespace zorb {

// A stream that writes everything to fd, waiting for it to take more when it is non-blocking
// and full. Null when it cannot be made; closing it leaves fd open.
std::FILE* OpenPatientOutput(int fd);

}  // namespace zorb
