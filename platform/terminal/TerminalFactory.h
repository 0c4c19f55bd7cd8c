// The terminal as the program uses it: opened on two file descriptors and played on through the
// live backend, without the terminal's own headers.
#pragma once

#include <memory>
#include <string>

#include "console/Console.h"
#include "platform/live/LiveBackend.h"
#include "platform/live/ToneSink.h"
#include "platform/terminal/TerminalOptions.h"

namespace zorb {

class LiveTerminal {
 public:
  virtual ~LiveTerminal() = default;
  // The backend that shows the run and senses its keys.
  virtual LiveBackend& Backend() = 0;
  // Takes over the screen and asks whether the terminal speaks the keyboard protocol; keys
  // typed meanwhile are kept for con. Called once con exists, before the program starts.
  virtual void Start(Console& con) = 0;
  // Whether key releases were reported (the kitty keyboard protocol was on).
  virtual bool KittyProtocol() const = 0;
  // Gives the terminal back as it was (also done on destruction).
  virtual void Close() = 0;
};

// Opens the terminal on in and out; sink, if any, sounds the tones. Null, with the reason in
// why, if they are not a terminal that can be played in.
std::unique_ptr<LiveTerminal> OpenTerminal(int in, int out, const TerminalOptions& options,
                                           ToneSink* sink, std::string& why);

}  // namespace zorb
