/*
 * Looks up a browser key code in fixed tables by its whole, case-sensitive name. The lookups are
 * independent and one code can succeed in several: WebBackend::Pump tests for a pause first, then
 * presses the held key and pushes the named one. An unknown code gives an empty result, 0 or
 * false.
 */
#include "platform/web/WebKeys.h"

#include <array>
#include <utility>

namespace zorb {

std::optional<PcKey> HeldKeyOfCode(std::string_view code) {
  // Several codes share one key: ControlLeft and ControlRight both give Ctrl, so the caller cannot
  // tell them apart.
  static constexpr std::array<std::pair<std::string_view, PcKey>, 19> kHeld = {{
      {"ShiftRight", PcKey::RightShift},
      {"ShiftLeft", PcKey::LeftShift},
      {"ControlLeft", PcKey::Ctrl},
      {"ControlRight", PcKey::Ctrl},
      {"AltLeft", PcKey::Alt},
      {"AltRight", PcKey::Alt},
      {"ScrollLock", PcKey::ScrollLock},
      {"NumLock", PcKey::NumLock},
      {"CapsLock", PcKey::CapsLock},
      {"Insert", PcKey::Insert},
      {"ArrowLeft", PcKey::Left},
      {"Numpad4", PcKey::Left},
      {"ArrowRight", PcKey::Right},
      {"Numpad6", PcKey::Right},
      {"ArrowUp", PcKey::Up},
      {"Numpad8", PcKey::Up},
      {"ArrowDown", PcKey::Down},
      {"Numpad2", PcKey::Down},
      {"Space", PcKey::Space},
  }};
  for (const auto& [name, key] : kHeld)
    if (name == code) return key;
  return std::nullopt;
}

std::optional<NamedKey> NamedKeyOfCode(std::string_view code) {
  // The arrows and Insert are in the held table too, so one press both holds and types.
  static constexpr std::array<std::pair<std::string_view, NamedKey>, 25> kNamed = {{
      {"Enter", NamedKey::Enter},
      {"NumpadEnter", NamedKey::Enter},
      {"Backspace", NamedKey::Backspace},
      {"Tab", NamedKey::Tab},
      {"Escape", NamedKey::Escape},
      {"ArrowUp", NamedKey::Up},
      {"ArrowDown", NamedKey::Down},
      {"ArrowLeft", NamedKey::Left},
      {"ArrowRight", NamedKey::Right},
      {"Home", NamedKey::Home},
      {"End", NamedKey::End},
      {"PageUp", NamedKey::PageUp},
      {"PageDown", NamedKey::PageDown},
      {"Insert", NamedKey::Insert},
      {"Delete", NamedKey::Delete},
      {"F1", NamedKey::F1},
      {"F2", NamedKey::F2},
      {"F3", NamedKey::F3},
      {"F4", NamedKey::F4},
      {"F5", NamedKey::F5},
      {"F6", NamedKey::F6},
      {"F7", NamedKey::F7},
      {"F8", NamedKey::F8},
      {"F9", NamedKey::F9},
      {"F10", NamedKey::F10},
  }};
  for (const auto& [name, key] : kNamed)
    if (name == code) return key;
  return std::nullopt;
}

char LetterOfCode(std::string_view code) {
  // KeyQ gives 'q' (81 - 65 + 97 = 113), while Digit1 fails the length test and gives 0.
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return static_cast<char>(code[3] - 'A' + 'a');
  return 0;
}

// KeyP is a letter code as well, so Pump takes it as a pause only during a game.
bool IsPauseCode(std::string_view code) { return code == "KeyP" || code == "Pause"; }

}  // namespace zorb
