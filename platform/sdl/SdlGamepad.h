// Game controllers in the window, through SDL's game-controller API: its mapping database
// names the buttons of common controllers without any setup (SDL_GAMECONTROLLERCONFIG adds
// mappings for others). Controllers are taken up when they connect, at the start or while
// playing, and let go when they disconnect, releasing whatever they held. What their buttons
// mean is PadMapping's table.
#pragma once

#include <SDL2/SDL.h>

#include <map>

#include "console/Console.h"
#include "platform/live/KeyMapping.h"
#include "platform/live/PadMapping.h"

namespace zorb {

class SdlGamepads {
 public:
  // The controllers' inputs are made into keys by mapping, which outlives this.
  explicit SdlGamepads(PadMapping& mapping) : mapping_(mapping) {}
  ~SdlGamepads();
  SdlGamepads(const SdlGamepads&) = delete;
  SdlGamepads& operator=(const SdlGamepads&) = delete;

  // Starts SDL's game controllers. Without them the window plays on with the keyboard alone.
  void Start();
  // Handles the event if it is a controller's (or the window losing focus, which lets go of
  // every controller's inputs). With inputIgnored (a replay), controllers are still taken up
  // and let go, but their buttons do nothing.
  void HandleEvent(Console& con, const SDL_Event& e, HeldKeys& held, bool inputIgnored);
  bool Started() const { return started_; }
  int Connected() const { return static_cast<int>(controllers_.size()); }
  const PadMapping& Mapping() const { return mapping_; }

 private:
  void Add(int deviceIndex, HeldKeys& held);
  void Remove(SDL_JoystickID id, HeldKeys& held);
  void Read(SDL_JoystickID id, Console& con, HeldKeys& held);

  bool started_ = false;
  std::map<SDL_JoystickID, SDL_GameController*> controllers_;
  PadMapping& mapping_;
};

}  // namespace zorb
