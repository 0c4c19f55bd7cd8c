// The speaker through SDL's audio alone, for a backend that has no window of its own (the
// terminal), without SDL's headers.
#pragma once

#include <memory>
#include <string>

#include "platform/live/ToneSink.h"

namespace zorb {

class Sound : public ToneSink {
 public:
  // Whether a device plays the tones.
  virtual bool Open() const = 0;
  // Why no device plays them (empty when one does).
  virtual const std::string& Problem() const = 0;
  // Closes the device; later tones are dropped.
  virtual void Close() = 0;
};

// Starts SDL's audio and opens the default device; never null (a sound without a device says
// so in Problem). Destroying it ends SDL.
std::unique_ptr<Sound> OpenSound();

}  // namespace zorb
