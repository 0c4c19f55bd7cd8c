// Mapping the window under X without SDL's wait. SDL asks the X server to map a window and then
// waits for as long as it takes to hear that it was mapped; under a window manager the request
// goes to the manager, and one that is still starting, is stuck or has lost the request never
// answers, and the game would hang with no window. These ask, and tell, and never wait.
#pragma once

#include <SDL2/SDL.h>

#include <optional>

namespace zorb {

// Asks the X server to map the window (raised, the first time); false when the window is not
// on X. Asking again for a window that is mapped does nothing; a window manager that has not
// answered yet hears the request again.
bool AskXToMap(SDL_Window* window, bool raise);

// Whether the X server has the window mapped now (framed by a manager or not); nothing when the
// window is not on X.
std::optional<bool> XMapped(SDL_Window* window);

}  // namespace zorb
