// The browser's key table, every code it maps (KeyboardEvent.code), and codes it must leave to
// the browser or to the typed text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/web/WebKeys.h"

namespace zorb {
namespace {

TEST(WebKeys, EveryHeldCodeIsItsPcKey) {
  struct Case {
    std::string_view code;
    PcKey key;
  };
  const Case cases[] = {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(HeldKeyOfCode(c.code), std::optional<PcKey>(c.key));
  }
}

TEST(WebKeys, EveryNamedCodeIsItsKey) {
  struct Case {
    std::string_view code;
    NamedKey key;
  };
  const Case cases[] = {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(NamedKeyOfCode(c.code), std::optional<NamedKey>(c.key));
  }
}

// Keys that type text (letters, digits, the keypad's other digits) are the typed text's alone,
// the browser keeps F11 and F12, and codes are matched exactly.
TEST(WebKeys, OtherCodesAreNeitherHeldNorNamed) {
  for (std::string_view code :
       {"KeyA", "KeyP", "Digit2", "Numpad5", "Numpad0", "NumpadAdd", "F11", "F12", "MetaLeft",
        "ContextMenu", "arrowleft", "Shift", "Space ", ""}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(HeldKeyOfCode(code), std::nullopt);
    EXPECT_EQ(NamedKeyOfCode(code), std::nullopt);
  }
  // Space is held (fire) but types its blank as text; Shift and Ctrl type nothing of their own.
  EXPECT_EQ(NamedKeyOfCode("Space"), std::nullopt);
  EXPECT_EQ(NamedKeyOfCode("ShiftLeft"), std::nullopt);
  EXPECT_EQ(HeldKeyOfCode("Enter"), std::nullopt);
}

TEST(WebKeys, PAndPausePause) {
  EXPECT_TRUE(IsPauseCode("KeyP"));
  EXPECT_TRUE(IsPauseCode("Pause"));
  for (std::string_view code : {"KeyO", "Escape", "Space", "p", ""})
    EXPECT_FALSE(IsPauseCode(code));
}

TEST(WebKeys, TheLetterKeysAreKnownByTheirCodes) {
  for (char l = 'A'; l <= 'Z'; ++l)
    EXPECT_EQ(LetterOfCode(std::string("Key") + l), l - 'A' + 'a') << l;
  for (const char* other : {"Key", "KeyAB", "Keya", "Digit1", "Space", "BracketLeft", ""})
    EXPECT_EQ(LetterOfCode(other), 0) << other;
}

}  // namespace
}  // namespace zorb
