/*
 * Translates SDL scancodes through two independent lookups that keep no state. One physical key
 * may be in both, as the arrows and Insert are, so WindowBackend asks both on a key-down, and a
 * single press can be held and typed.
 */
#include "platform/sdl/SdlKeys.h"

namespace zorb {

std::optional<PcKey> HeldKeyOf(SDL_Scancode scancode) {
  switch (scancode) {
    // The shifts stay apart, while left and right Ctrl, and likewise Alt, share one value, so
    // callers cannot tell which side was pressed.
    case SDL_SCANCODE_RSHIFT:
      return PcKey::RightShift;
    case SDL_SCANCODE_LSHIFT:
      return PcKey::LeftShift;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return PcKey::Ctrl;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return PcKey::Alt;
    case SDL_SCANCODE_SCROLLLOCK:
      return PcKey::ScrollLock;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return PcKey::NumLock;
    case SDL_SCANCODE_CAPSLOCK:
      return PcKey::CapsLock;
    case SDL_SCANCODE_INSERT:
      return PcKey::Insert;
    case SDL_SCANCODE_LEFT:
    // Scancodes name positions, so keypad 4 gives Left whatever state Num Lock is in.
    case SDL_SCANCODE_KP_4:
      return PcKey::Left;
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_KP_6:
      return PcKey::Right;
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_KP_8:
      return PcKey::Up;
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_2:
      return PcKey::Down;
    case SDL_SCANCODE_SPACE:
      return PcKey::Space;
    default:
      return std::nullopt;
  }
}

std::optional<NamedKey> NamedKeyOf(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_RETURN:
    // The only keypad key in this table.
    case SDL_SCANCODE_KP_ENTER:
      return NamedKey::Enter;
    case SDL_SCANCODE_BACKSPACE:
      return NamedKey::Backspace;
    case SDL_SCANCODE_TAB:
      return NamedKey::Tab;
    case SDL_SCANCODE_ESCAPE:
      return NamedKey::Escape;
    case SDL_SCANCODE_UP:
      return NamedKey::Up;
    case SDL_SCANCODE_DOWN:
      return NamedKey::Down;
    case SDL_SCANCODE_LEFT:
      return NamedKey::Left;
    case SDL_SCANCODE_RIGHT:
      return NamedKey::Right;
    case SDL_SCANCODE_HOME:
      return NamedKey::Home;
    case SDL_SCANCODE_END:
      return NamedKey::End;
    case SDL_SCANCODE_PAGEUP:
      return NamedKey::PageUp;
    case SDL_SCANCODE_PAGEDOWN:
      return NamedKey::PageDown;
    case SDL_SCANCODE_INSERT:
      return NamedKey::Insert;
    case SDL_SCANCODE_DELETE:
      return NamedKey::Delete;
    default:
      break;
  }
  // Needs NamedKey's F1 to F10 to be consecutive, as SDL's scancodes are: F3 is two past F1 in
  // both. F11 and F12 fall through to no key.
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10)
    return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (scancode - SDL_SCANCODE_F1));
  return std::nullopt;
}

}  // namespace zorb
