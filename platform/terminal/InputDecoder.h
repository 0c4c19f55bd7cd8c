// What a terminal sends, decoded into key events and replies. The decoder does no I/O and keeps
// no clock: bytes go in, events come out, and a lone Esc (which might be the start of an escape
// sequence) waits until the caller says that no more bytes came for a while.
//
// Each introducer has a parse function of its own: CSI (the kitty keyboard protocol's CSI
// key:alternates ; modifiers:event ; text u, its CSI 1;mods:event A-S and CSI n;mods:event ~
// forms of the functional keys, xterm's modifyOtherKeys, the Linux console's function keys and
// the replies to the backend's queries), SS3 (the cursor keys, F1 to F4 and the keypad in
// application mode) and OSC (the default background colour; other operating system commands
// are skipped). Every key number, final byte and function-key number is looked up in a constant
// table, and the modifier field is decoded in one place for every form that carries it. The
// rest is plain: UTF-8 text, C0 control bytes and Esc-prefixed Alt keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorb {

// Keys by what they are, whatever sequence reported them.
enum class TermKey : std::uint8_t {
  Char,  // a key that stands for a character: KeyEvent::codepoint says which
  Escape,
  Enter,
  Tab,
  Backspace,
  Insert,
  Delete,
  Home,
  End,
  PageUp,
  PageDown,
  Left,
  Right,
  Up,
  Down,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  CapsLock,
  ScrollLock,
  NumLock,
  Pause,
  LeftShift,
  LeftCtrl,
  LeftAlt,
  LeftSuper,
  RightShift,
  RightCtrl,
  RightAlt,
  RightSuper,
  AltGr,  // the level-3 shift that takes the place of right Alt on many layouts
  Other,  // a key the game has no use for (media keys, F13 and up, ...)
};

enum class KeyAction : std::uint8_t { Press = 1, Repeat = 2, Release = 3 };

// Modifier bits as the protocol reports them (its modifier field minus one).
enum ModBits : std::uint8_t {
  kModShift = 1,
  kModAlt = 2,
  kModCtrl = 4,
  kModSuper = 8,
  kModHyper = 16,
  kModMeta = 32,
  kModCapsLock = 64,
  kModNumLock = 128,
};

struct InputEvent {
  enum class Kind : std::uint8_t {
    Key,
    KittyFlags,        // CSI ? flags u: the terminal speaks the keyboard protocol
    DeviceAttributes,  // CSI ? ... c: the reply to the primary device attributes query
    StatusReport,      // CSI n n: the reply to a device status query (CSI 5 n)
    Background,        // OSC 11 ; colour ST: the terminal's default background (text: colour)
    FocusIn,
    FocusOut,
  };
  Kind kind = Kind::Key;
  TermKey key = TermKey::Other;
  char32_t codepoint = 0;  // TermKey::Char: the key's unshifted character
  KeyAction action = KeyAction::Press;
  std::uint8_t mods = 0;  // ModBits
  std::string text;       // UTF-8 text the key types, if any (never on a release)
  int flags = 0;          // KittyFlags: the flags in force

  static InputEvent OfKey(TermKey k, KeyAction a = KeyAction::Press, std::uint8_t m = 0) {
    InputEvent e;
    e.key = k;
    e.action = a;
    e.mods = m;
    return e;
  }
  static InputEvent OfChar(char32_t cp, std::string typed, KeyAction a = KeyAction::Press,
                           std::uint8_t m = 0) {
    InputEvent e = OfKey(TermKey::Char, a, m);
    e.codepoint = cp;
    e.text = std::move(typed);
    return e;
  }
  bool operator==(const InputEvent&) const = default;
};

class InputDecoder {
 public:
  // Longest escape sequence taken; a longer one is dropped as garbage.
  static constexpr std::size_t kMaxSequence = 512;

  // Decodes bytes and appends the events they complete to out. An unfinished sequence at the
  // end stays waiting for the next call.
  void Feed(std::string_view bytes, std::vector<InputEvent>& out);
  // No more bytes came for a while: whatever is waiting is taken as it stands (a lone Esc is
  // the Esc key; a cut-off sequence is its Esc and then plain bytes).
  void Timeout(std::vector<InputEvent>& out);
  // True while an unfinished sequence waits for more bytes.
  bool Waiting() const { return !pending_.empty(); }

 private:
  // Decodes one item at the start of bytes. Returns the bytes it used, or 0 if the item is
  // unfinished.
  std::size_t DecodeOne(std::string_view bytes, std::vector<InputEvent>& out) const;
  std::string pending_;
};

}  // namespace zorb
