// Whole mappings, key by key: every function key in every encoding the decoder knows, and every
// letter in every form a terminal sends it, from the bytes to the key the PC's queue receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/InputDecoder.h"
#include "platform/terminal/TerminalKeys.h"
#include "tests/NullBackend.h"

namespace zorb {
namespace {

using K = TermKey;
using A = KeyAction;
using testing::NullBackend;

std::vector<InputEvent> Decode(std::string_view bytes) {
  InputDecoder d;
  std::vector<InputEvent> out;
  d.Feed(bytes, out);
  d.Timeout(out);
  return out;
}

// What the key queue holds after the bytes, as "c" for a character and "0,s" for a key
// without one.
std::vector<std::string> Typed(std::string_view bytes, bool protocol) {
  NullBackend backend;
  Console con(backend);
  HeldKeys held;
  TerminalKeys keys(held, protocol);
  for (const InputEvent& e : Decode(bytes)) keys.Handle(e, con, TerminalKeys::Clock::now());
  std::vector<std::string> out;
  for (Key k = con.Keys().Pop(); !k.Empty(); k = con.Keys().Pop())
    out.push_back(k.len == 1 ? std::to_string(k.c[0]) : "0," + std::to_string(int{k.c[1]}));
  return out;
}

std::string Show(const std::vector<InputEvent>& events) {
  std::string s;
  for (const InputEvent& e : events)
    s += "{key " + std::to_string(static_cast<int>(e.key)) + " cp " + std::to_string(e.codepoint) +
         " action " + std::to_string(static_cast<int>(e.action)) + " mods " +
         std::to_string(e.mods) + " text '" + e.text + "'} ";
  return s;
}

struct FunctionKey {
  int n;
  // Unmodified, as xterm, the VT220 form, the Linux console and the kitty protocol send it.
  std::vector<std::string> plain;
  // The number of its CSI n ~ form, and the final byte of its CSI 1 ; mods X form (0: none).
  int tilde;
  char final;
};

const std::vector<FunctionKey>& FunctionKeys() {
  static const std::vector<FunctionKey> keys = {
      {1, {"\x1bOP", "\x1b[11~", "\x1b[[A", "\x1b[P"}, 11, 'P'},
      {2, {"\x1bOQ", "\x1b[12~", "\x1b[[B", "\x1b[Q"}, 12, 'Q'},
      {3, {"\x1bOR", "\x1b[13~", "\x1b[[C", "\x1b[R"}, 13, 'R'},
      {4, {"\x1bOS", "\x1b[14~", "\x1b[[D", "\x1b[S"}, 14, 'S'},
      {5, {"\x1b[15~", "\x1b[[E"}, 15, 0},
      {6, {"\x1b[17~"}, 17, 0},
      {7, {"\x1b[18~"}, 18, 0},
      {8, {"\x1b[19~"}, 19, 0},
      {9, {"\x1b[20~"}, 20, 0},
      {10, {"\x1b[21~"}, 21, 0},
      {11, {"\x1b[23~"}, 23, 0},
      {12, {"\x1b[24~"}, 24, 0},
  };
  return keys;
}

TEST(KeyTables, EveryFunctionKeyInEveryEncoding) {
  for (const FunctionKey& f : FunctionKeys()) {
    const K key = static_cast<K>(static_cast<int>(K::F1) + f.n - 1);
    const std::string name = "F" + std::to_string(f.n);
    struct Form {
      std::string bytes;
      InputEvent want;
    };
    std::vector<Form> forms;
    for (const std::string& bytes : f.plain) forms.push_back({bytes, InputEvent::OfKey(key)});
    const std::string tilde = "\x1b[" + std::to_string(f.tilde);
    forms.push_back({tilde + ";2~", InputEvent::OfKey(key, A::Press, kModShift)});
    forms.push_back({tilde + ";5:2~", InputEvent::OfKey(key, A::Repeat, kModCtrl)});
    forms.push_back({tilde + ";1:3~", InputEvent::OfKey(key, A::Release)});
    if (f.final) {
      const std::string fin(1, f.final);
      forms.push_back({"\x1b[1;3" + fin, InputEvent::OfKey(key, A::Press, kModAlt)});
      forms.push_back({"\x1b[1;1:3" + fin, InputEvent::OfKey(key, A::Release)});
      forms.push_back({"\x1bO2" + fin, InputEvent::OfKey(key, A::Press, kModShift)});
    }
    for (const Form& form : forms) {
      std::vector<InputEvent> got = Decode(form.bytes);
      EXPECT_EQ(got, std::vector<InputEvent>{form.want})
          << name << " from " << form.bytes.substr(1) << ": " << Show(got);
    }
  }
}

// F1 to F10 type the PC's two-byte keys, 0 and scan codes 59 to 68; the PC's keyboard of the
// time had no F11 and F12, so those type nothing.
TEST(KeyTables, EveryFunctionKeyTypesItsPcKey) {
  for (const FunctionKey& f : FunctionKeys()) {
    std::vector<std::string> want;
    if (f.n <= 10) want.push_back("0," + std::to_string(58 + f.n));
    for (bool protocol : {false, true})
      for (const std::string& bytes : f.plain)
        EXPECT_EQ(Typed(bytes, protocol), want) << "F" << f.n << " from " << bytes.substr(1);
    EXPECT_EQ(Typed("\x1b[" + std::to_string(f.tilde) + ";1:3~", true), std::vector<std::string>{})
        << "F" << f.n << "'s release types nothing";
  }
}

TEST(KeyTables, EveryLetterInEveryForm) {
  for (char32_t c = 'a'; c <= 'z'; ++c) {
    const std::string lower(1, static_cast<char>(c)), upper(1, static_cast<char>(c - 32));
    const std::string code = std::to_string(c), upperCode = std::to_string(c - 32);
    const char ctrlByte = static_cast<char>(c - 'a' + 1);
    struct Form {
      const char* name;
      std::string bytes;
      InputEvent want;
    };
    std::vector<Form> forms = {
        {"plain", lower, InputEvent::OfChar(c, lower)},
        {"capital", upper, InputEvent::OfChar(c - 32, upper)},
        {"alt", "\x1b" + lower, InputEvent::OfChar(c, "", A::Press, kModAlt)},
        {"protocol", "\x1b[" + code + "u", InputEvent::OfChar(c, lower)},
        {"protocol with text", "\x1b[" + code + ";;" + code + "u", InputEvent::OfChar(c, lower)},
        {"protocol, shift", "\x1b[" + code + ";2u",
         InputEvent::OfChar(c, upper, A::Press, kModShift)},
        {"protocol, shift with text", "\x1b[" + code + ";2;" + upperCode + "u",
         InputEvent::OfChar(c, upper, A::Press, kModShift)},
        {"protocol, caps lock", "\x1b[" + code + ";65u",
         InputEvent::OfChar(c, upper, A::Press, kModCapsLock)},
        {"protocol, repeat", "\x1b[" + code + ";1:2;" + code + "u",
         InputEvent::OfChar(c, lower, A::Repeat)},
        {"protocol, release", "\x1b[" + code + ";1:3u", InputEvent::OfChar(c, "", A::Release)},
        {"protocol, ctrl", "\x1b[" + code + ";5u", InputEvent::OfChar(c, "", A::Press, kModCtrl)},
        {"modifyOtherKeys, ctrl", "\x1b[27;5;" + code + "~",
         InputEvent::OfChar(c, "", A::Press, kModCtrl)},
    };
    // Ctrl and a letter is a control byte; four of them are keys of their own.
    switch (c) {
      case 'h':
        forms.push_back({"ctrl", std::string(1, ctrlByte), InputEvent::OfKey(K::Backspace)});
        break;
      case 'i':
        forms.push_back({"ctrl", std::string(1, ctrlByte), InputEvent::OfKey(K::Tab)});
        break;
      case 'j':
      case 'm':
        forms.push_back({"ctrl", std::string(1, ctrlByte), InputEvent::OfKey(K::Enter)});
        break;
      default:
        forms.push_back(
            {"ctrl", std::string(1, ctrlByte), InputEvent::OfChar(c, "", A::Press, kModCtrl)});
        break;
    }
    for (const Form& form : forms) {
      std::vector<InputEvent> got = Decode(form.bytes);
      EXPECT_EQ(got, std::vector<InputEvent>{form.want})
          << lower << " " << form.name << ": " << Show(got);
    }
  }
}

// What each letter types into the PC's queue: its character, capital or not, and with Ctrl the
// control code (except Ctrl+C and Ctrl+Z, which quit and suspend); with Alt, nothing. Without
// the protocol Ctrl+J arrives as the line feed that Enter also sends, and types Enter's 13.
TEST(KeyTables, EveryLetterTypesItsPcKey) {
  for (char c = 'a'; c <= 'z'; ++c) {
    const std::string lower(1, c), upper(1, static_cast<char>(c - 32));
    const std::string code = std::to_string(int{c});
    const std::vector<std::string> typedLower{std::to_string(int{c})};
    const std::vector<std::string> typedUpper{std::to_string(c - 32)};
    std::vector<std::string> typedCtrl;
    if (c != 'c' && c != 'z') typedCtrl = {std::to_string(c - 'a' + 1)};
    std::vector<std::string> typedCtrlLegacy =
        c == 'j' ? std::vector<std::string>{"13"} : typedCtrl;
    EXPECT_EQ(Typed(lower, false), typedLower) << lower;
    EXPECT_EQ(Typed(upper, false), typedUpper) << upper;
    EXPECT_EQ(Typed("\x1b" + lower, false), std::vector<std::string>{}) << "alt+" << lower;
    EXPECT_EQ(Typed(std::string(1, static_cast<char>(c - 'a' + 1)), false), typedCtrlLegacy)
        << "ctrl+" << lower;
    EXPECT_EQ(Typed("\x1b[" + code + ";;" + code + "u", true), typedLower) << lower;
    EXPECT_EQ(Typed("\x1b[" + code + ";2u", true), typedUpper) << "shift+" << lower;
    EXPECT_EQ(Typed("\x1b[" + code + ";5u", true), typedCtrl) << "ctrl+" << lower;
    EXPECT_EQ(Typed("\x1b[" + code + ";1:3u", true), std::vector<std::string>{})
        << lower << "'s release";
  }
}

}  // namespace
}  // namespace zorb
