#include "platform/terminal/InputDecoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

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

// --- The tables ---

// The keys of the protocol's CSI number u form (also used by modifyOtherKeys) that are not
// the character of their number, by number. A Char entry is a key of the keypad that stands
// for a character.
struct NumberedKey {
  std::int64_t number;
  TermKey key;
  char32_t codepoint = 0;
};
constexpr NumberedKey kNumberedKeys[] = {
    {8, TermKey::Backspace},      {9, TermKey::Tab},           {13, TermKey::Enter},
    {27, TermKey::Escape},        {127, TermKey::Backspace},   {57358, TermKey::CapsLock},
    {57359, TermKey::ScrollLock}, {57360, TermKey::NumLock},   {57362, TermKey::Pause},
    {57399, TermKey::Char, '0'},  {57400, TermKey::Char, '1'}, {57401, TermKey::Char, '2'},
    {57402, TermKey::Char, '3'},  {57403, TermKey::Char, '4'}, {57404, TermKey::Char, '5'},
    {57405, TermKey::Char, '6'},  {57406, TermKey::Char, '7'}, {57407, TermKey::Char, '8'},
    {57408, TermKey::Char, '9'},  {57409, TermKey::Char, '.'}, {57410, TermKey::Char, '/'},
    {57411, TermKey::Char, '*'},  {57412, TermKey::Char, '-'}, {57413, TermKey::Char, '+'},
    {57414, TermKey::Enter},      {57415, TermKey::Char, '='}, {57416, TermKey::Char, ','},
    {57417, TermKey::Left},       {57418, TermKey::Right},     {57419, TermKey::Up},
    {57420, TermKey::Down},       {57421, TermKey::PageUp},    {57422, TermKey::PageDown},
    {57423, TermKey::Home},       {57424, TermKey::End},       {57425, TermKey::Insert},
    {57426, TermKey::Delete},     {57441, TermKey::LeftShift}, {57442, TermKey::LeftCtrl},
    {57443, TermKey::LeftAlt},    {57444, TermKey::LeftSuper}, {57447, TermKey::RightShift},
    {57448, TermKey::RightCtrl},  {57449, TermKey::RightAlt},  {57450, TermKey::RightSuper},
    {57453, TermKey::AltGr},
};
static_assert(std::is_sorted(std::begin(kNumberedKeys), std::end(kNumberedKeys),
                             [](const NumberedKey& a, const NumberedKey& b) {
                               return a.number < b.number;
                             }),
              "looked up by binary search");

// The private use area, where the protocol numbers the keys that stand for no character.
constexpr std::int64_t kFirstPrivateUse = 57344, kLastPrivateUse = 63743;

InputEvent KeyOfNumber(std::int64_t n) {
  const auto* it =
      std::lower_bound(std::begin(kNumberedKeys), std::end(kNumberedKeys), n,
                       [](const NumberedKey& k, std::int64_t number) { return k.number < number; });
  if (it != std::end(kNumberedKeys) && it->number == n) {
    if (it->key == TermKey::Char) return InputEvent::OfChar(it->codepoint, "");
    return InputEvent::OfKey(it->key);
  }
  if (n == 0) return InputEvent::OfChar(0, "");  // text that no key stands for
  if (n >= kFirstPrivateUse && n <= kLastPrivateUse) return InputEvent::OfKey(TermKey::Other);
  if (PrintableCodePoint(n)) return InputEvent::OfChar(static_cast<char32_t>(n), "");
  return InputEvent::OfKey(TermKey::Other);
}

// The keys of the CSI n ~ form, by n.
constexpr std::array<TermKey, 25> kTildeKeys = {
    TermKey::Other,  TermKey::Home,     TermKey::Insert, TermKey::Delete, TermKey::End,
    TermKey::PageUp, TermKey::PageDown, TermKey::Home,   TermKey::End,    TermKey::Other,
    TermKey::Other,  TermKey::F1,       TermKey::F2,     TermKey::F3,     TermKey::F4,
    TermKey::F5,     TermKey::Other,    TermKey::F6,     TermKey::F7,     TermKey::F8,
    TermKey::F9,     TermKey::F10,      TermKey::Other,  TermKey::F11,    TermKey::F12,
};

TermKey TildeKey(std::int64_t n) {
  return n >= 0 && n < static_cast<std::int64_t>(kTildeKeys.size())
             ? kTildeKeys[static_cast<std::size_t>(n)]
             : TermKey::Other;
}

// The keys of the CSI 1 ; mods X and SS3 X forms, by final byte.
struct FinalKey {
  char final;
  TermKey key;
};
constexpr FinalKey kFinalKeys[] = {
    {'A', TermKey::Up},   {'B', TermKey::Down},  {'C', TermKey::Right},
    {'D', TermKey::Left}, {'E', TermKey::Other},  // the keypad's middle key
    {'F', TermKey::End},  {'H', TermKey::Home},  {'P', TermKey::F1},
    {'Q', TermKey::F2},   {'R', TermKey::F3},    {'S', TermKey::F4},
};

std::optional<TermKey> KeyOfFinal(char final) {
  for (const FinalKey& k : kFinalKeys)
    if (k.final == final) return k.key;
  return std::nullopt;
}

// The Linux console's F1 to F5: CSI [ A to CSI [ E.
constexpr char kFirstConsoleKey = 'A';
constexpr TermKey kConsoleKeys[] = {TermKey::F1, TermKey::F2, TermKey::F3, TermKey::F4,
                                    TermKey::F5};

// The keypad in application mode: SS3 j to SS3 y.
constexpr char kFirstKeypadFinal = 'j';
constexpr std::string_view kKeypadChars = "*+,-./0123456789";

// --- Parameters and modifiers ---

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

// A modifier field and its event type, as every form that carries them writes them: one plus
// the modifier bits (absent: none), and 1 press, 2 repeat, 3 release (absent: a press).
void DecodeModifiers(const Params& p, int field, InputEvent& e) {
  std::int64_t m = p.At(field, 0, 1);
  e.mods = static_cast<std::uint8_t>(m >= 1 ? (m - 1) & 0xFF : 0);
  std::int64_t a = p.At(field, 1, 1);
  e.action = a == 2 ? KeyAction::Repeat : a == 3 ? KeyAction::Release : KeyAction::Press;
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

// --- Control sequences ---

// A control sequence after its two-byte introducer: a private marker, parameter bytes,
// intermediate bytes and the final byte.
struct Sequence {
  // The bytes it takes, introducer included; 0 while it is unfinished.
  std::size_t length = 0;
  // False if it was broken off by a byte that cannot be in it, or never ended within
  // kMaxSequence bytes: then its bytes are dropped.
  bool complete = false;
  char marker = 0;
  std::string_view params;
  bool intermediates = false;
  char final = 0;
};

Sequence ScanSequence(std::string_view b, bool markers) {
  Sequence s;
  // A sequence that has not ended within kMaxSequence bytes is garbage: exactly that many
  // bytes are dropped, so the outcome is the same however the bytes were split into reads.
  std::size_t end = std::min(b.size(), InputDecoder::kMaxSequence);
  std::size_t i = 2;
  if (markers && i < end && (b[i] == '<' || b[i] == '=' || b[i] == '>' || b[i] == '?'))
    s.marker = b[i++];
  std::size_t paramStart = i;
  while (i < end && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
  s.params = b.substr(paramStart, i - paramStart);
  std::size_t paramEnd = i;
  while (i < end && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
  s.intermediates = i != paramEnd;
  if (i >= end) {
    s.length = end == InputDecoder::kMaxSequence ? end : 0;
    return s;
  }
  auto f = static_cast<unsigned char>(b[i]);
  if (f < 0x40 || f > 0x7E) {
    s.length = i;
    return s;
  }
  s.final = static_cast<char>(f);
  s.length = i + 1;
  s.complete = true;
  return s;
}

InputEvent OfKind(InputEvent::Kind kind) {
  InputEvent e;
  e.kind = kind;
  return e;
}

// The protocol's CSI key:shifted:base ; mods:event ; text u, or modifyOtherKeys'
// CSI 27 ; mods ; key ~.
void InterpretNumberedKey(const Params& p, bool modifyOtherKeys, std::vector<InputEvent>& out) {
  std::int64_t number = modifyOtherKeys ? p.At(2, 0, -1) : p.At(0, 0, -1);
  if (number < 0) return;
  InputEvent e = KeyOfNumber(number);
  DecodeModifiers(p, 1, e);
  if (modifyOtherKeys) e.action = KeyAction::Press;
  if (e.key == TermKey::Char && e.action != KeyAction::Release) {
    if (!modifyOtherKeys && p.fields >= 3 && !p.text.empty()) {
      for (std::int64_t cp : p.text)
        if (PrintableCodePoint(cp)) AppendUtf8(e.text, static_cast<char32_t>(cp));
    } else if (!modifyOtherKeys && p.fields >= 3) {
      // An empty text field: the key types nothing.
    } else {
      e.text = SynthesisedText(e.codepoint, modifyOtherKeys ? -1 : p.At(0, 1, -1), e.mods);
    }
  }
  out.push_back(std::move(e));
}

// A complete CSI sequence.
void InterpretCsi(const Sequence& s, std::vector<InputEvent>& out) {
  if (s.intermediates) return;  // no key is reported that way
  Params p = ParseParams(s.params);
  if (!p.ok) return;
  if (s.marker == '?') {
    if (s.final == 'u') {
      InputEvent e = OfKind(InputEvent::Kind::KittyFlags);
      e.flags = static_cast<int>(p.At(0, 0, 0) & 0xFFFF);
      out.push_back(e);
    } else if (s.final == 'c') {
      out.push_back(OfKind(InputEvent::Kind::DeviceAttributes));
    }
    return;
  }
  if (s.marker != 0) return;

  if (s.params.empty() && (s.final == 'I' || s.final == 'O')) {
    out.push_back(OfKind(s.final == 'I' ? InputEvent::Kind::FocusIn : InputEvent::Kind::FocusOut));
    return;
  }
  if (s.final == 'n') {
    out.push_back(OfKind(InputEvent::Kind::StatusReport));
    return;
  }
  std::int64_t first = p.At(0, 0, 0);
  if (s.final == 'u' || (s.final == '~' && first == 27 && p.fields >= 3)) {
    InterpretNumberedKey(p, s.final == '~', out);
    return;
  }
  InputEvent e;
  if (s.final == '~') {
    if (first == 200 || first == 201) return;  // paste brackets
    e.key = TildeKey(first);
  } else if (s.final == 'Z') {
    e.key = TermKey::Tab;  // Shift+Tab
    DecodeModifiers(p, 1, e);
    e.mods |= kModShift;
    out.push_back(std::move(e));
    return;
  } else if (std::optional<TermKey> key = KeyOfFinal(s.final)) {
    e.key = *key;
  } else {
    return;  // something the terminal reports that is not a key
  }
  DecodeModifiers(p, 1, e);
  out.push_back(std::move(e));
}

// A CSI sequence (Esc [) at the start of b.
std::size_t ParseCsi(std::string_view b, std::vector<InputEvent>& out) {
  if (b.size() > 2 && b[2] == '[') {  // the Linux console's function keys
    if (b.size() < 4) return 0;
    std::size_t k = static_cast<unsigned char>(b[3] - kFirstConsoleKey);
    if (k < std::size(kConsoleKeys)) out.push_back(InputEvent::OfKey(kConsoleKeys[k]));
    return 4;
  }
  Sequence s = ScanSequence(b, true);
  if (s.complete) InterpretCsi(s, out);
  return s.length;
}

// An SS3 sequence (Esc O) at the start of b.
std::size_t ParseSs3(std::string_view b, std::vector<InputEvent>& out) {
  Sequence s = ScanSequence(b, false);
  if (!s.complete) return s.length;
  if (std::optional<TermKey> key = KeyOfFinal(s.final)) {
    // Some terminals put the modifiers here as the only parameter.
    InputEvent e = InputEvent::OfKey(*key);
    Params p = ParseParams(s.params);
    if (p.ok) DecodeModifiers(p, 0, e);
    e.action = KeyAction::Press;
    out.push_back(std::move(e));
  } else if (s.final == 'M') {
    out.push_back(InputEvent::OfKey(TermKey::Enter));
  } else if (std::size_t k = static_cast<unsigned char>(s.final - kFirstKeypadFinal);
             k < kKeypadChars.size()) {
    char ch = kKeypadChars[k];
    out.push_back(InputEvent::OfChar(static_cast<char32_t>(ch), std::string(1, ch)));
  }
  return s.length;
}

// An operating system command (Esc ]) at the start of b: the reply to the background query,
// ended by BEL or ST (Esc \). One that has not ended within kMaxSequence bytes is garbage and
// dropped at that length, and one broken off by another Esc is dropped up to it, so the
// outcome is the same however the bytes were split into reads.
std::size_t ParseOsc(std::string_view b, std::vector<InputEvent>& out) {
  std::size_t limit = std::min(b.size(), InputDecoder::kMaxSequence);
  std::size_t end = 2;
  while (end < limit && b[end] != '\a' && b[end] != kEsc) ++end;
  if (end >= limit) return limit == InputDecoder::kMaxSequence ? limit : 0;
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
    InputEvent e = OfKind(InputEvent::Kind::Background);
    e.text = std::string(body.substr(3));
    out.push_back(std::move(e));
  }
  return length;
}

// --- Plain bytes ---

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

}  // namespace

std::size_t InputDecoder::DecodeOne(std::string_view b, std::vector<InputEvent>& out) const {
  if (b[0] != kEsc) return DecodePlain(b, out);
  if (b.size() < 2) return 0;
  switch (b[1]) {
    case '[':
      return ParseCsi(b, out);
    case 'O':
      return ParseSs3(b, out);
    case ']':
      return ParseOsc(b, out);
    case kEsc:
      out.push_back(InputEvent::OfKey(TermKey::Escape));
      return 1;
    default:
      break;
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
