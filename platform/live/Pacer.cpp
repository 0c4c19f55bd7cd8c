/*
 * Derives real deadlines from one movable origin, and sleeps then spins until them.
 */
#include "platform/live/Pacer.h"

#include <thread>

namespace zorb {

Pacer::Clock::time_point Pacer::Due(VirtualNs v, Clock::time_point now) {
  auto due = origin_ + std::chrono::nanoseconds(v / rate_);
  if (now - due > kMaxLag) {
    // A 150 ms lag moves the origin 150 ms, so later moments keep their spacing.
    origin_ += now - due;
    due = now;
  }
  return due;
}

void Pacer::SleepUntil(Clock::time_point t) {
  auto now = Clock::now();
  if (t - now > kSpin) std::this_thread::sleep_until(t - kSpin);
  while (Clock::now() < t) std::this_thread::yield();
}

}  // namespace zorb
