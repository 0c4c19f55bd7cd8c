#include "platform/terminal/InputDecoder.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "console/Cp437.h"

namespace zorb {

namespace {

constexpr char kEsc = 0x1b;

bool ValidCodePoint(std::int64_t cp) {
  return cp >= 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Text a key types must be printable: control characters are keys of their own.
bool PrintableCodePoint(std::int64_t cp) {
  return ValidCodePoint(cp) && cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0);
}

std::string Utf8Of(char32_t cp) {
  std::string s;
  AppendUtf8(s, cp);
  return s;
}

// The parameters of an escape sequence: fields split by ';', sub-fields by ':'. An empty
// sub-field is -1.
struct Params {
  static constexpr int kFields = 4;
  static constexpr int kSubs = 3;
  std::array<std::array<std::int64_t, kSubs>, kFields> v{};
  std::vector<std::int64_t> text;  // every sub-field of the third field (kitty's text)
  int fields = 0;
  bool ok = true;

  std::int64_t At(int field, int sub, std::int64_t absent) const {
    if (field >= fields) return absent;
    std::int64_t x = v[field][sub];
    return x < 0 ? absent : x;
  }
};

Params ParseParams(std::string_view p) {
  Params r;
  for (auto& f : r.v) f.fill(-1);
  if (p.empty()) return r;
  int field = 0, sub = 0;
  std::int64_t num = -1;
  r.fields = 1;
  auto store = [&] {
    if (field < Params::kFields && sub < Params::kSubs) r.v[field][sub] = num;
    if (field == 2 && num >= 0) r.text.push_back(num);
    num = -1;
  };
  for (char ch : p) {
    if (ch >= '0' && ch <= '9') {
      if (num < 0) num = 0;
      if (num < (std::int64_t{1} << 40)) num = num * 10 + (ch - '0');
    } else if (ch == ':') {
      store();
      ++sub;
    } else if (ch == ';') {
      store();
      ++field;
      sub = 0;
      ++r.fields;
    } else {
      r.ok = false;  // a private marker out of place
      return r;
    }
  }
  store();
  return r;
}

// The modifier bits and the event type of the second field.
void ModsAndAction(const Params& p, InputEvent& e) {
  std::int64_t m = p.At(1, 0, 1);
  e.mods = static_cast<std::uint8_t>(m >= 1 ? (m - 1) & 0xFF : 0);
  std::int64_t a = p.At(1, 1, 1);
  e.action = a == 2 ? KeyAction::Repeat : a == 3 ? KeyAction::Release : KeyAction::Press;
}

// A key number of the protocol's CSI ... u form (also used by modifyOtherKeys).
InputEvent KeyOfNumber(std::int64_t n) {
  switch (n) {
    case 27:
      return InputEvent::OfKey(TermKey::Escape);
    case 13:
      return InputEvent::OfKey(TermKey::Enter);
    case 9:
      return InputEvent::OfKey(TermKey::Tab);
    case 127:
    case 8:
      return InputEvent::OfKey(TermKey::Backspace);
    case 57358:
      return InputEvent::OfKey(TermKey::CapsLock);
    case 57359:
      return InputEvent::OfKey(TermKey::ScrollLock);
    case 57360:
      return InputEvent::OfKey(TermKey::NumLock);
    case 57409:
      return InputEvent::OfChar('.', "");
    case 57410:
      return InputEvent::OfChar('/', "");
    case 57411:
      return InputEvent::OfChar('*', "");
    case 57412:
      return InputEvent::OfChar('-', "");
    case 57413:
      return InputEvent::OfChar('+', "");
    case 57414:
      return InputEvent::OfKey(TermKey::Enter);
    case 57415:
      return InputEvent::OfChar('=', "");
    case 57416:
      return InputEvent::OfChar(',', "");
    case 57417:
      return InputEvent::OfKey(TermKey::Left);
    case 57418:
      return InputEvent::OfKey(TermKey::Right);
    case 57419:
      return InputEvent::OfKey(TermKey::Up);
    case 57420:
      return InputEvent::OfKey(TermKey::Down);
    case 57421:
      return InputEvent::OfKey(TermKey::PageUp);
    case 57422:
      return InputEvent::OfKey(TermKey::PageDown);
    case 57423:
      return InputEvent::OfKey(TermKey::Home);
    case 57424:
      return InputEvent::OfKey(TermKey::End);
    case 57425:
      return InputEvent::OfKey(TermKey::Insert);
    case 57426:
      return InputEvent::OfKey(TermKey::Delete);
    case 57441:
      return InputEvent::OfKey(TermKey::LeftShift);
    case 57442:
      return InputEvent::OfKey(TermKey::LeftCtrl);
    case 57443:
      return InputEvent::OfKey(TermKey::LeftAlt);
    case 57444:
      return InputEvent::OfKey(TermKey::LeftSuper);
    case 57447:
      return InputEvent::OfKey(TermKey::RightShift);
    case 57448:
      return InputEvent::OfKey(TermKey::RightCtrl);
    case 57449:
      return InputEvent::OfKey(TermKey::RightAlt);
    case 57450:
      return InputEvent::OfKey(TermKey::RightSuper);
    case 57453:
      return InputEvent::OfKey(TermKey::AltGr);
    default:
      break;
  }
  if (n == 0) return InputEvent::OfChar(0, "");  // text that no key stands for
  if (n >= 57399 && n <= 57408)
    return InputEvent::OfChar(static_cast<char32_t>('0' + n - 57399), "");
  if (n >= 57344 && n <= 63743) return InputEvent::OfKey(TermKey::Other);  // the rest of the PUA
  if (PrintableCodePoint(n)) return InputEvent::OfChar(static_cast<char32_t>(n), "");
  return InputEvent::OfKey(TermKey::Other);
}

// The text of a character key whose sequence carried none: what the key types with the
// modifiers it was pressed with, or nothing if a command modifier was held.
std::string SynthesisedText(char32_t cp, std::int64_t shifted, std::uint8_t mods) {
  if (mods & (kModAlt | kModCtrl | kModSuper | kModHyper | kModMeta)) return "";
  char32_t out = cp;
  bool upper = (mods & kModShift) != 0;
  if (upper && shifted > 0 && PrintableCodePoint(shifted)) {
    out = static_cast<char32_t>(shifted);
  } else {
    if (mods & kModCapsLock) upper = !upper;
    if (upper && cp >= 'a' && cp <= 'z') out = cp - 'a' + 'A';
  }
  return PrintableCodePoint(out) ? Utf8Of(out) : "";
}

// Keys of the CSI n ~ form.
TermKey TildeKey(std::int64_t n) {
  switch (n) {
    case 2:
      return TermKey::Insert;
    case 3:
      return TermKey::Delete;
    case 5:
      return TermKey::PageUp;
    case 6:
      return TermKey::PageDown;
    case 1:
    case 7:
      return TermKey::Home;
    case 4:
    case 8:
      return TermKey::End;
    case 11:
      return TermKey::F1;
    case 12:
      return TermKey::F2;
    case 13:
      return TermKey::F3;
    case 14:
      return TermKey::F4;
    case 15:
      return TermKey::F5;
    case 17:
      return TermKey::F6;
    case 18:
      return TermKey::F7;
    case 19:
      return TermKey::F8;
    case 20:
      return TermKey::F9;
    case 21:
      return TermKey::F10;
    case 23:
      return TermKey::F11;
    case 24:
      return TermKey::F12;
    default:
      return TermKey::Other;
  }
}

// Keys of the CSI 1 ; mods X and SS3 X forms.
bool LetterKey(char final, TermKey& key) {
  switch (final) {
    case 'A':
      key = TermKey::Up;
      return true;
    case 'B':
      key = TermKey::Down;
      return true;
    case 'C':
      key = TermKey::Right;
      return true;
    case 'D':
      key = TermKey::Left;
      return true;
    case 'H':
      key = TermKey::Home;
      return true;
    case 'F':
      key = TermKey::End;
      return true;
    case 'E':  // the keypad's middle key
      key = TermKey::Other;
      return true;
    case 'P':
      key = TermKey::F1;
      return true;
    case 'Q':
      key = TermKey::F2;
      return true;
    case 'R':
      key = TermKey::F3;
      return true;
    case 'S':
      key = TermKey::F4;
      return true;
    default:
      return false;
  }
}

// A complete CSI sequence: private marker (or 0), parameters, intermediates and final byte.
void InterpretCsi(char marker, std::string_view params, bool intermediates, char final,
                  std::vector<InputEvent>& out) {
  if (intermediates) return;  // no key is reported that way
  Params p = ParseParams(params);
  if (!p.ok) return;
  if (marker == '?') {
    if (final == 'u') {
      InputEvent e;
      e.kind = InputEvent::Kind::KittyFlags;
      e.flags = static_cast<int>(p.At(0, 0, 0) & 0xFFFF);
      out.push_back(e);
    } else if (final == 'c') {
      InputEvent e;
      e.kind = InputEvent::Kind::DeviceAttributes;
      out.push_back(e);
    }
    return;
  }
  if (marker != 0) return;

  if (params.empty() && (final == 'I' || final == 'O')) {
    InputEvent e;
    e.kind = final == 'I' ? InputEvent::Kind::FocusIn : InputEvent::Kind::FocusOut;
    out.push_back(e);
    return;
  }

  InputEvent e;
  if (final == 'u' || (final == '~' && p.At(0, 0, 0) == 27 && p.fields >= 3)) {
    // The protocol's CSI key:shifted:base ; mods:event ; text u, or modifyOtherKeys'
    // CSI 27 ; mods ; key ~.
    bool other = final == '~';
    std::int64_t number = other ? p.At(2, 0, -1) : p.At(0, 0, -1);
    if (number < 0) return;
    e = KeyOfNumber(number);
    ModsAndAction(p, e);
    if (other) e.action = KeyAction::Press;
    if (e.key == TermKey::Char && e.action != KeyAction::Release) {
      if (!other && p.fields >= 3 && !p.text.empty()) {
        for (std::int64_t cp : p.text)
          if (PrintableCodePoint(cp)) AppendUtf8(e.text, static_cast<char32_t>(cp));
      } else if (!other && p.fields >= 3) {
        // An empty text field: the key types nothing.
      } else {
        e.text = SynthesisedText(e.codepoint, other ? -1 : p.At(0, 1, -1), e.mods);
      }
    }
    out.push_back(std::move(e));
    return;
  }
  if (final == '~') {
    e.key = TildeKey(p.At(0, 0, 0));
    if (p.At(0, 0, 0) == 200 || p.At(0, 0, 0) == 201) return;  // paste brackets
  } else if (final == 'Z') {
    e.key = TermKey::Tab;  // Shift+Tab
    ModsAndAction(p, e);
    e.mods |= kModShift;
    out.push_back(std::move(e));
    return;
  } else if (!LetterKey(final, e.key)) {
    return;  // something the terminal reports that is not a key
  }
  ModsAndAction(p, e);
  out.push_back(std::move(e));
}

// One plain character or control byte at the start of b; 0 if a UTF-8 character is cut off.
std::size_t DecodePlain(std::string_view b, std::vector<InputEvent>& out) {
  auto c = static_cast<unsigned char>(b[0]);
  if (c == 0x0d || c == 0x0a) {
    out.push_back(InputEvent::OfKey(TermKey::Enter));
  } else if (c == 0x09) {
    out.push_back(InputEvent::OfKey(TermKey::Tab));
  } else if (c == 0x7f || c == 0x08) {
    out.push_back(InputEvent::OfKey(TermKey::Backspace));
  } else if (c == 0x00) {
    out.push_back(InputEvent::OfChar(' ', "", KeyAction::Press, kModCtrl));
  } else if (c < 0x1b) {
    out.push_back(
        InputEvent::OfChar(static_cast<char32_t>('a' + c - 1), "", KeyAction::Press, kModCtrl));
  } else if (c < 0x20) {
    out.push_back(
        InputEvent::OfChar(static_cast<char32_t>(c + 0x40), "", KeyAction::Press, kModCtrl));
  } else if (c < 0x80) {
    out.push_back(InputEvent::OfChar(c, std::string(1, static_cast<char>(c))));
  } else {
    int len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0) return 1;  // not a lead byte: dropped
    char32_t cp = c & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
      if (static_cast<std::size_t>(i) >= b.size()) return 0;
      auto d = static_cast<unsigned char>(b[i]);
      if ((d & 0xC0) != 0x80) return static_cast<std::size_t>(i);  // broken: dropped
      cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || !PrintableCodePoint(cp)) return static_cast<std::size_t>(len);
    out.push_back(InputEvent::OfChar(cp, std::string(b.substr(0, len))));
    return static_cast<std::size_t>(len);
  }
  return 1;
}

// A CSI or SS3 sequence whose introducer (two bytes) is at the start of b.
std::size_t DecodeSequence(std::string_view b, std::vector<InputEvent>& out) {
  bool ss3 = b[1] == 'O';
  std::size_t i = 2;
  if (!ss3 && b.size() > 2 && b[2] == '[') {  // the Linux console's F1 to F5: CSI [ A-E
    if (b.size() < 4) return 0;
    char f = b[3];
    if (f >= 'A' && f <= 'E')
      out.push_back(
          InputEvent::OfKey(static_cast<TermKey>(static_cast<int>(TermKey::F1) + f - 'A')));
    return 4;
  }
  // A sequence that has not ended within kMaxSequence bytes is garbage: exactly that many
  // bytes are dropped, so the outcome is the same however the bytes were split into reads.
  std::size_t end = std::min(b.size(), InputDecoder::kMaxSequence);
  char marker = 0;
  if (i < end && !ss3 && (b[i] == '<' || b[i] == '=' || b[i] == '>' || b[i] == '?'))
    marker = b[i++];
  std::size_t paramStart = i;
  while (i < end && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
  std::size_t paramEnd = i;
  while (i < end && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
  if (i >= end) return end == InputDecoder::kMaxSequence ? end : 0;
  auto f = static_cast<unsigned char>(b[i]);
  if (f < 0x40 || f > 0x7E) return i;  // broken off by a byte that cannot be in it: dropped
  std::string_view params = b.substr(paramStart, paramEnd - paramStart);
  if (ss3) {
    TermKey key;
    InputEvent e;
    if (LetterKey(static_cast<char>(f), key)) {
      e = InputEvent::OfKey(key);
      Params p = ParseParams(params);
      std::int64_t m = p.ok ? p.At(0, 0, 1) : 1;
      e.mods = static_cast<std::uint8_t>(m >= 1 ? (m - 1) & 0xFF : 0);
      out.push_back(std::move(e));
    } else if (f == 'M') {
      out.push_back(InputEvent::OfKey(TermKey::Enter));
    } else if (f >= 'j' && f <= 'y') {  // the keypad in application mode
      static constexpr char kPad[] = "*+,-./0123456789";
      char ch = kPad[f - 'j'];
      out.push_back(InputEvent::OfChar(static_cast<char32_t>(ch), std::string(1, ch)));
    }
    return i + 1;
  }
  InterpretCsi(marker, params, paramEnd != i, static_cast<char>(f), out);
  return i + 1;
}

}  // namespace

std::size_t InputDecoder::DecodeOne(std::string_view b, std::vector<InputEvent>& out) const {
  if (b[0] != kEsc) return DecodePlain(b, out);
  if (b.size() < 2) return 0;
  if (b[1] == '[' || b[1] == 'O') return DecodeSequence(b, out);
  if (b[1] == ']') {
    // An operating system command (the reply to the background query), ended by BEL or ST
    // (Esc \). One that has not ended within kMaxSequence bytes is garbage and dropped at that
    // length, and one broken off by another Esc is dropped up to it, so the outcome is the
    // same however the bytes were split into reads.
    std::size_t limit = std::min(b.size(), kMaxSequence);
    std::size_t end = 2;
    while (end < limit && b[end] != '\a' && b[end] != kEsc) ++end;
    if (end >= limit) return limit == kMaxSequence ? limit : 0;
    std::size_t length = end + 1;
    if (b[end] == kEsc) {
      if (end + 1 >= b.size()) return 0;
      if (b[end + 1] != '\\') return end;
      length = end + 2;
    }
    std::string_view body = b.substr(2, end - 2);
    bool printable =
        std::all_of(body.begin(), body.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (printable && body.rfind("11;", 0) == 0) {
      InputEvent e;
      e.kind = InputEvent::Kind::Background;
      e.text = std::string(body.substr(3));
      out.push_back(std::move(e));
    }
    return length;
  }
  if (b[1] == kEsc) {
    out.push_back(InputEvent::OfKey(TermKey::Escape));
    return 1;
  }
  // Esc and a key: the legacy form of Alt and that key.
  std::size_t first = out.size();
  std::size_t n = DecodePlain(b.substr(1), out);
  if (n == 0) return 0;
  for (std::size_t k = first; k < out.size(); ++k) {
    out[k].mods |= kModAlt;
    out[k].text.clear();
  }
  return n + 1;
}

void InputDecoder::Feed(std::string_view bytes, std::vector<InputEvent>& out) {
  std::string_view b;
  if (pending_.empty()) {
    b = bytes;
  } else {
    pending_.append(bytes);
    b = pending_;
  }
  std::size_t pos = 0;
  while (pos < b.size()) {
    std::size_t n = DecodeOne(b.substr(pos), out);
    if (n == 0) break;
    pos += n;
  }
  std::string rest(b.substr(pos));
  pending_ = std::move(rest);
}

void InputDecoder::Timeout(std::vector<InputEvent>& out) {
  while (!pending_.empty()) {
    if (pending_[0] == kEsc) {
      out.push_back(InputEvent::OfKey(TermKey::Escape));
    }  // else a cut-off UTF-8 character: dropped
    std::string rest = pending_.substr(1);
    pending_.clear();
    Feed(rest, out);
  }
}

}  // namespace zorb
