/*
 * Follows controllers as they come and go and passes their state to the mapping, which works on
 * the caller's held keys. An event serves as a signal: the whole state is then read afresh from
 * SDL rather than taken from the event. controllers_ holds the open handles by instance id, and
 * the mapping is told of each one added or removed, so the two stay in step.
 */
#include "platform/sdl/SdlGamepad.h"

#include "platform/sdl/QuietStderr.h"

namespace zorb {

namespace {

struct ButtonOf {
  SDL_GameControllerButton sdl;
  PadButton pad;
};

// SDL names the face buttons after their places on an Xbox controller: A is the south one.
constexpr ButtonOf kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, PadButton::South},
    {SDL_CONTROLLER_BUTTON_B, PadButton::East},
    {SDL_CONTROLLER_BUTTON_X, PadButton::West},
    {SDL_CONTROLLER_BUTTON_Y, PadButton::North},
    {SDL_CONTROLLER_BUTTON_BACK, PadButton::Back},
    {SDL_CONTROLLER_BUTTON_START, PadButton::Start},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PadButton::DpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadButton::DpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadButton::DpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadButton::DpadRight},
};

// Takes a full snapshot: the buttons in the table, the left stick and the right trigger, with the
// axes as SDL's raw values.
PadState StateOf(SDL_GameController* gc) {
  PadState s;
  for (const ButtonOf& b : kButtons) s.Set(b.pad, SDL_GameControllerGetButton(gc, b.sdl) != 0);
  s.stickX = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX);
  s.stickY = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY);
  s.rightTrigger = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  return s;
}

}  // namespace

// The handles are closed while the subsystem still runs, and that is ended only if Start
// succeeded.
SdlGamepads::~SdlGamepads() {
  for (auto& [id, gc] : controllers_) SDL_GameControllerClose(gc);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlGamepads::Start() {
  if (started_) return;
  // The buttons are meant by where they sit, not by what they are labelled: a Nintendo
  // controller's bottom button is its south one too.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  QuietStderr quiet;
  // The controllers already connected arrive as SDL_CONTROLLERDEVICEADDED events.
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

// inputIgnored holds back the reading of buttons and axes only. Connections, removals and the loss
// of focus are handled regardless, so the set of controllers stays right and no key stays held by
// a pad when the window loses focus.
void SdlGamepads::HandleEvent(Console& con, const SDL_Event& e, HeldKeys& held, bool inputIgnored) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // For this event which is a device index; in the other controller events it is the instance
      // id, the key of controllers_.
      Add(e.cdevice.which, held);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      Remove(e.cdevice.which, held);
      break;
    case SDL_CONTROLLERDEVICEREMAPPED:
      if (!inputIgnored) Read(e.cdevice.which, con, held);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (!inputIgnored) Read(e.cbutton.which, con, held);
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (!inputIgnored) Read(e.caxis.which, con, held);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) mapping_.ReleaseAll(held);
      break;
    default:
      break;
  }
}

void SdlGamepads::Add(int deviceIndex, HeldKeys& held) {
  SDL_GameController* gc = SDL_GameControllerOpen(deviceIndex);
  if (!gc) return;
  SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
  if (controllers_.count(id)) {
    SDL_GameControllerClose(gc);  // taken up already: only the extra reference goes
    return;
  }
  controllers_[id] = gc;
  // The state at connection is handed over too, so the mapping knows which buttons are already
  // down.
  mapping_.Connect(id, StateOf(gc), held);
}

void SdlGamepads::Remove(SDL_JoystickID id, HeldKeys& held) {
  auto it = controllers_.find(id);
  // An id that was never opened, or is already gone, is ignored.
  if (it == controllers_.end()) return;
  SDL_GameControllerClose(it->second);
  controllers_.erase(it);
  mapping_.Remove(id, held);
}

void SdlGamepads::Read(SDL_JoystickID id, Console& con, HeldKeys& held) {
  auto it = controllers_.find(id);
  // Events can still name a controller that is not open here; they are dropped.
  if (it != controllers_.end()) mapping_.Update(id, StateOf(it->second), con, held);
}

}  // namespace zorb
