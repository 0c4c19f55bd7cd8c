// Where the speaker's tones become sound. The console's speaker model decides when each tone
// starts and how long callers wait; a sink only makes the scheduled tones audible.
#pragma once

#include "console/Machine.h"

namespace zorb {

class ToneSink {
 public:
  virtual ~ToneSink() = default;
  // A Tone call has been scheduled (result.tone) or has silenced the speaker (result.silenced).
  virtual void Play(const Speaker::Result& result) = 0;
  // While held (the run is paused) nothing sounds, and the tones waiting go on where they
  // stopped once the hold ends, in step with the clock, which stood still meanwhile.
  virtual void Hold(bool on) { (void)on; }
};

}  // namespace zorb
