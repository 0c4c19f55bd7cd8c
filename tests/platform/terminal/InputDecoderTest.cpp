// The terminal input decoder, fed bytes directly: the kitty keyboard protocol's reports, the
// legacy encodings, the replies to the backend's queries, and what it makes of garbage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/InputDecoder.h"

namespace zorb {
namespace {

using K = TermKey;
using A = KeyAction;

// Each call uses a decoder of its own, so no half-read sequence leaks from one table row into the
// next. The result is the complete list of events in order, with whatever the timeout releases at
// its end.
std::vector<InputEvent> Decode(std::string_view bytes) {
  InputDecoder d;
  std::vector<InputEvent> out;
  d.Feed(bytes, out);
  // Stands for the pause after the last byte. Bytes still held are settled here: "\x1b" becomes
  // the Escape key, and "\x1b[12" becomes Escape, '[', '1' and '2'. Without this call those rows
  // would yield nothing.
  d.Timeout(out);
  return out;
}

// The defaults describe an unmodified press, so a table row spells out just what differs from
// that.
InputEvent Key(K k, A a = A::Press, std::uint8_t mods = 0) { return InputEvent::OfKey(k, a, mods); }
// cp is the code of the key and text is what it types, and the two can differ: Shift and a give cp
// 'a' with text "A". Releases, and presses with Ctrl or Alt, are expected with an empty text.
InputEvent Char(char32_t cp, std::string text, A a = A::Press, std::uint8_t mods = 0) {
  return InputEvent::OfChar(cp, std::move(text), a, mods);
}
// The colour is kept as the terminal spelled it, without the "\x1b]11;" before it or the
// terminator after it, so a reply ended by ST and one ended by BEL give events of the same form.
InputEvent Background(std::string colour) {
  InputEvent e;
  e.kind = InputEvent::Kind::Background;
  e.text = std::move(colour);
  return e;
}
// For events that carry no key: replies to queries and changes of focus. The flags matter for
// KittyFlags, where "\x1b[?27u" must give 27; the other kinds leave them at 0.
InputEvent Reply(InputEvent::Kind kind, int flags = 0) {
  InputEvent e;
  e.kind = kind;
  e.flags = flags;
  return e;
}

// Used in failure messages. Enumerators appear as their numbers and code points in decimal, so a
// is "cp 97"; the quotes round the text make an empty one visible.
std::string Describe(const std::vector<InputEvent>& events) {
  std::string s;
  for (const InputEvent& e : events) {
    s += "{kind " + std::to_string(static_cast<int>(e.kind)) + " key " +
         std::to_string(static_cast<int>(e.key)) + " cp " + std::to_string(e.codepoint) +
         " action " + std::to_string(static_cast<int>(e.action)) + " mods " +
         std::to_string(e.mods) + " text '" + e.text + "' flags " + std::to_string(e.flags) + "} ";
  }
  return s;
}

struct Case {
  const char* name;
  // A std::string rather than a C string because input may hold a zero byte: the ctrl+space row is
  // built with an explicit length of 1, where a plain "\0" literal would convert to an empty
  // string.
  std::string bytes;
  // All the events the bytes must give, in order; an empty list means that they are swallowed
  // without a trace.
  std::vector<InputEvent> events;
};

// Sequences as terminals send them with the flags the backend pushes (27: disambiguate, event
// types, all keys as escape codes, associated text).
const std::vector<Case>& KittyCases() {
  // The second field is one more than the sum of the modifier bits, and a number after its colon
  // is the event: 2 a repeat, 3 a release. So "65:3" is 64 for caps lock plus 1, released, and 133
  // is 128 for num lock, 4 for Ctrl and 1. The table is static because callers keep references and
  // pointers to it.
  static const std::vector<Case> cases = {
      {"caps lock press", "\x1b[57358u", {Key(K::CapsLock)}},
      {"caps lock release, lock bit set after",
       "\x1b[57358;65:3u",
       {Key(K::CapsLock, A::Release, kModCapsLock)}},
      {"num lock press", "\x1b[57360;129u", {Key(K::NumLock, A::Press, kModNumLock)}},
      {"num lock release", "\x1b[57360;1:3u", {Key(K::NumLock, A::Release)}},
      {"scroll lock repeat", "\x1b[57359;1:2u", {Key(K::ScrollLock, A::Repeat)}},
      {"left shift press", "\x1b[57441;2u", {Key(K::LeftShift, A::Press, kModShift)}},
      {"left shift release", "\x1b[57441;1:3u", {Key(K::LeftShift, A::Release)}},
      {"right shift press", "\x1b[57447;2u", {Key(K::RightShift, A::Press, kModShift)}},
      {"left ctrl press", "\x1b[57442;5u", {Key(K::LeftCtrl, A::Press, kModCtrl)}},
      {"right ctrl release", "\x1b[57448;1:3u", {Key(K::RightCtrl, A::Release)}},
      {"left alt press", "\x1b[57443;3u", {Key(K::LeftAlt, A::Press, kModAlt)}},
      {"left alt release", "\x1b[57443;1:3u", {Key(K::LeftAlt, A::Release)}},
      {"right alt press", "\x1b[57449;3u", {Key(K::RightAlt, A::Press, kModAlt)}},
      {"level-3 shift", "\x1b[57453u", {Key(K::AltGr)}},
      {"insert press", "\x1b[2~", {Key(K::Insert)}},
      {"insert repeat", "\x1b[2;1:2~", {Key(K::Insert, A::Repeat)}},
      {"insert release", "\x1b[2;1:3~", {Key(K::Insert, A::Release)}},
      {"keypad insert", "\x1b[57425;1:3u", {Key(K::Insert, A::Release)}},
      {"left press", "\x1b[D", {Key(K::Left)}},
      {"left release", "\x1b[1;1:3D", {Key(K::Left, A::Release)}},
      {"right with shift", "\x1b[1;2C", {Key(K::Right, A::Press, kModShift)}},
      {"up repeat with alt", "\x1b[1;3:2A", {Key(K::Up, A::Repeat, kModAlt)}},
      {"down with ctrl", "\x1b[1;5B", {Key(K::Down, A::Press, kModCtrl)}},
      {"down release with caps lock on", "\x1b[1;65:3B", {Key(K::Down, A::Release, kModCapsLock)}},
      {"keypad left", "\x1b[57417u", {Key(K::Left)}},
      {"letter with text", "\x1b[97;;97u", {Char('a', "a")}},
      {"shifted letter", "\x1b[97;2;65u", {Char('a', "A", A::Press, kModShift)}},
      {"letter repeat", "\x1b[97;1:2;97u", {Char('a', "a", A::Repeat)}},
      {"letter release carries no text", "\x1b[97;1:3u", {Char('a', "", A::Release)}},
      {"space", "\x1b[32;;32u", {Char(' ', " ")}},
      {"space release", "\x1b[32;1:3u", {Char(' ', "", A::Release)}},
      {"accented letter", "\x1b[233;;233u", {Char(0xE9, "\xc3\xa9")}},
      {"text of several code points", "\x1b[0;;72:105u", {Char(0, "Hi")}},
      {"ctrl+c", "\x1b[99;5u", {Char('c', "", A::Press, kModCtrl)}},
      {"ctrl+c with num lock on",
       "\x1b[99;133u",
       {Char('c', "", A::Press, kModCtrl | kModNumLock)}},
      {"enter", "\x1b[13u", {Key(K::Enter)}},
      {"enter release", "\x1b[13;1:3u", {Key(K::Enter, A::Release)}},
      {"escape", "\x1b[27u", {Key(K::Escape)}},
      {"backspace", "\x1b[127u", {Key(K::Backspace)}},
      {"tab", "\x1b[9u", {Key(K::Tab)}},
      {"keypad enter", "\x1b[57414u", {Key(K::Enter)}},
      {"keypad digit with num lock", "\x1b[57399;129;48u", {Char('0', "0", A::Press, kModNumLock)}},
      {"F5", "\x1b[15~", {Key(K::F5)}},
      {"F1 with ctrl", "\x1b[1;5P", {Key(K::F1, A::Press, kModCtrl)}},
      {"F12 release", "\x1b[24;1:3~", {Key(K::F12, A::Release)}},
      {"media key", "\x1b[57428u", {Key(K::Other)}},
      {"flags reply", "\x1b[?27u", {Reply(InputEvent::Kind::KittyFlags, 27)}},
      {"flags reply of none", "\x1b[?0u", {Reply(InputEvent::Kind::KittyFlags, 0)}},
      {"device attributes", "\x1b[?62;22c", {Reply(InputEvent::Kind::DeviceAttributes)}},
      {"device status", "\x1b[0n", {Reply(InputEvent::Kind::StatusReport)}},
      {"pause", "\x1b[57362u", {Key(K::Pause)}},
      {"pause release", "\x1b[57362;1:3u", {Key(K::Pause, A::Release)}},
      {"focus in", "\x1b[I", {Reply(InputEvent::Kind::FocusIn)}},
      {"focus out", "\x1b[O", {Reply(InputEvent::Kind::FocusOut)}},
      {"background reply ended by ST",
       "\x1b]11;rgb:ffff/ffff/dddd\x1b\\",
       {Background("rgb:ffff/ffff/dddd")}},
      {"background reply ended by BEL",
       "\x1b]11;rgb:0000/0000/0000\a",
       {Background("rgb:0000/0000/0000")}},
      {"another colour's reply is skipped", "\x1b]10;rgb:1111/2222/3333\a", {}},
      {"a reply broken off by an Esc", "\x1b]11;rgb:ff\x1b[A", {Key(K::Up)}},
  };
  return cases;
}

// Keys without text fields: what a terminal sends that pushes fewer flags than asked for, or
// xterm's modifyOtherKeys.
const std::vector<Case>& SynthesisedTextCases() {
  // The text has to be worked out from the key and its modifiers. Shift takes the alternate after
  // the colon if there is one (49:33 types "!") and otherwise the capital. Shift and caps lock
  // cancel out for a letter: 66 is 64 + 1 + 1, and i types "i". Ctrl and Alt leave the text empty.
  // In the modifyOtherKeys form the modifiers come second and the key's code third.
  static const std::vector<Case> cases = {
      {"letter without text", "\x1b[97u", {Char('a', "a")}},
      {"shifted letter by its alternate", "\x1b[49:33;2u", {Char('1', "!", A::Press, kModShift)}},
      {"shifted letter without alternate", "\x1b[98;2u", {Char('b', "B", A::Press, kModShift)}},
      {"caps lock on", "\x1b[105;65u", {Char('i', "I", A::Press, kModCapsLock)}},
      {"caps lock on and shift",
       "\x1b[105;66u",
       {Char('i', "i", A::Press, kModShift | kModCapsLock)}},
      {"alt types nothing", "\x1b[97;3u", {Char('a', "", A::Press, kModAlt)}},
      {"modifyOtherKeys", "\x1b[27;5;99~", {Char('c', "", A::Press, kModCtrl)}},
      {"modifyOtherKeys with shift", "\x1b[27;2;65~", {Char('A', "A", A::Press, kModShift)}},
  };
  return cases;
}

// These encodings have no releases or repeats here, so each expected event is a press. A control
// byte maps back to its key by an offset: 3 + 96 is 'c', and 0x1c + 64 is the backslash. Bytes
// that a named key also sends go to that key, so 0x08 is Backspace and not Ctrl+H.
const std::vector<Case>& LegacyCases() {
  static const std::vector<Case> cases = {
      {"letter", "a", {Char('a', "a")}},
      {"capital", "Z", {Char('Z', "Z")}},
      {"two-byte character", "\xc3\xa9", {Char(0xE9, "\xc3\xa9")}},
      {"three-byte character", "\xe2\x82\xac", {Char(0x20AC, "\xe2\x82\xac")}},
      {"four-byte character", "\xf0\x9f\x98\x80", {Char(0x1F600, "\xf0\x9f\x98\x80")}},
      {"enter", "\r", {Key(K::Enter)}},
      {"line feed", "\n", {Key(K::Enter)}},
      {"backspace", "\x7f", {Key(K::Backspace)}},
      {"ctrl+h", "\x08", {Key(K::Backspace)}},
      {"tab", "\t", {Key(K::Tab)}},
      {"ctrl+c", "\x03", {Char('c', "", A::Press, kModCtrl)}},
      {"ctrl+z", "\x1a", {Char('z', "", A::Press, kModCtrl)}},
      {"ctrl+backslash", "\x1c", {Char('\\', "", A::Press, kModCtrl)}},
      {"ctrl+space", std::string("\0", 1), {Char(' ', "", A::Press, kModCtrl)}},
      {"lone escape", "\x1b", {Key(K::Escape)}},
      {"two escapes", "\x1b\x1b", {Key(K::Escape), Key(K::Escape)}},
      {"alt+letter", "\x1bx", {Char('x', "", A::Press, kModAlt)}},
      {"alt+enter", "\x1b\r", {Key(K::Enter, A::Press, kModAlt)}},
      {"up", "\x1b[A", {Key(K::Up)}},
      {"down in cursor key mode", "\x1bOB", {Key(K::Down)}},
      {"right with ctrl", "\x1b[1;5C", {Key(K::Right, A::Press, kModCtrl)}},
      {"home", "\x1b[H", {Key(K::Home)}},
      {"end", "\x1bOF", {Key(K::End)}},
      {"home in the vt220 form", "\x1b[1~", {Key(K::Home)}},
      {"end in the vt220 form", "\x1b[4~", {Key(K::End)}},
      {"page down", "\x1b[6~", {Key(K::PageDown)}},
      {"delete", "\x1b[3~", {Key(K::Delete)}},
      {"shift+tab", "\x1b[Z", {Key(K::Tab, A::Press, kModShift)}},
      {"F1", "\x1bOP", {Key(K::F1)}},
      {"F4 with shift", "\x1b[1;2S", {Key(K::F4, A::Press, kModShift)}},
      {"Linux console F3", "\x1b[[C", {Key(K::F3)}},
      {"keypad enter in application mode", "\x1bOM", {Key(K::Enter)}},
      {"keypad digit in application mode", "\x1bOr", {Char('2', "2")}},
  };
  return cases;
}

// What is not a key, or not whole.
const std::vector<Case>& GarbageCases() {
  // Three outcomes are pinned down. Malformed UTF-8 and complete but unknown sequences vanish,
  // while a good byte after a broken character is still typed. A well-formed key report with an
  // unusable number becomes Other: 1114112 is 0x110000, one past the last code point. A control
  // byte inside a sequence ends it and is then decoded by itself, so "\x1b[1\x03" gives Ctrl+C
  // alone.
  static const std::vector<Case> cases = {
      {"cut-off sequence is its escape and plain bytes",
       "\x1b[12",
       {Key(K::Escape), Char('[', "["), Char('1', "1"), Char('2', "2")}},
      {"stray continuation byte", "\x80z", {Char('z', "z")}},
      {"invalid lead byte", "\xff", {}},
      {"cut-off character", "\xc3", {}},
      {"broken character", "\xc3z", {Char('z', "z")}},
      {"overlong encoding", "\xc0\xaf", {}},
      {"encoded surrogate", "\xed\xa0\x80", {}},
      {"C1 control as text", "\xc2\x85", {}},
      {"paste bracket", "\x1b[200~", {}},
      {"unknown final byte", "\x1b[5x", {}},
      {"intermediate byte", "\x1b[1$y", {}},
      {"secondary device attributes", "\x1b[>1;4000;15c", {}},
      {"private marker out of place", "\x1b[1?2u", {}},
      {"sequence broken by a control byte", "\x1b[1\x03", {Char('c', "", A::Press, kModCtrl)}},
      {"code point beyond Unicode", "\x1b[1114112u", {Key(K::Other)}},
      {"huge number", "\x1b[99999999999999999999999u", {Key(K::Other)}},
      {"text field of controls only", "\x1b[97;;7u", {Char('a', "")}},
  };
  return cases;
}

// A mismatch is reported with the row's name and both event lists, and the loop goes on, so one
// run shows all the failing rows of a table.
void RunTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::vector<InputEvent> got = Decode(c.bytes);
    EXPECT_EQ(got, c.events) << c.name << "\n got:  " << Describe(got)
                             << "\n want: " << Describe(c.events);
  }
}

TEST(InputDecoder, KittyProtocolReports) { RunTable(KittyCases()); }
TEST(InputDecoder, KeysWithoutTextTypeWhatTheirModifiersMake) { RunTable(SynthesisedTextCases()); }
TEST(InputDecoder, LegacyEncodings) { RunTable(LegacyCases()); }
TEST(InputDecoder, GarbageIsDroppedOrTakenApart) { RunTable(GarbageCases()); }

// Whatever way the bytes are split into reads, the events are the same.
TEST(InputDecoder, SplittingTheBytesChangesNothing) {
  // The rows are joined into one stream, so each must be complete in itself; a row that left bytes
  // pending would change how the next one reads.
  std::string all;
  std::vector<InputEvent> want;
  // The garbage table stays out because some of its rows are cut off: "\x1b[12" would take the
  // next row's bytes as its continuation.
  for (const auto* table : {&KittyCases(), &SynthesisedTextCases(), &LegacyCases()}) {
    for (const Case& c : *table) {
      // No timeout is called in this test, so a trailing escape would stay pending and be judged
      // together with the bytes of the following row.
      if (c.bytes == "\x1b" || c.bytes == "\x1b\x1b") continue;  // these need the timeout
      all += c.bytes;
      want.insert(want.end(), c.events.begin(), c.events.end());
    }
  }
  // A step of 1 cuts inside each sequence and each multi-byte character, 2, 3 and 7 cut at
  // shifting places, and 64 is longer than any row, so whole sequences arrive together in one
  // read.
  for (std::size_t step : {1u, 2u, 3u, 7u, 64u}) {
    InputDecoder d;
    std::vector<InputEvent> got;
    // substr shortens the last piece to what is left. Events are appended to got across the calls,
    // which makes it comparable with the whole of want.
    for (std::size_t i = 0; i < all.size(); i += step) d.Feed(all.substr(i, step), got);
    // The stream ends with a complete row, so nothing may be held back, whatever the step.
    EXPECT_FALSE(d.Waiting()) << step;
    EXPECT_EQ(got, want) << "step " << step;
  }
}

TEST(InputDecoder, AnUnfinishedSequenceWaitsForTheRest) {
  InputDecoder d;
  std::vector<InputEvent> out;
  // An escape by itself is ambiguous: it may be the key or the start of a sequence. The decoder
  // must report nothing yet and say that it is waiting.
  d.Feed("\x1b", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.Waiting());
  // The cut falls after a parameter separator. The key number is already known, but the modifiers
  // and the final byte are not, so the number has to survive until the next call.
  d.Feed("[57441;", out);
  EXPECT_TRUE(out.empty());
  d.Feed("2u", out);
  EXPECT_EQ(out, std::vector<InputEvent>{Key(K::LeftShift, A::Press, kModShift)});
  EXPECT_FALSE(d.Waiting());

  // The same decoder is used again, to show that a finished sequence leaves nothing behind that
  // would alter a later lone escape. The list is cleared because Feed appends to it.
  out.clear();
  d.Feed("\x1b", out);
  d.Timeout(out);
  EXPECT_EQ(out, std::vector<InputEvent>{Key(K::Escape)});
  EXPECT_FALSE(d.Waiting());
}

TEST(InputDecoder, ASequenceThatNeverEndsIsDroppedAtItsLimit) {
  for (const char* start : {"\x1b[", "\x1b]"}) {  // a control sequence, an operating system command
    // The string is two bytes longer than the limit, and the introducer counts towards it. With a
    // limit of 100 there would be 102 bytes: the introducer and 98 digits are dropped, and 2
    // digits remain. A digit ends neither kind of sequence, so the limit alone can.
    std::string endless = start + std::string(InputDecoder::kMaxSequence, '1');
    // The limit has to hold for the sequence as a whole, whether it comes byte by byte, in pieces
    // or in a single read.
    for (std::size_t step : {std::size_t{1}, std::size_t{100}, endless.size()}) {
      InputDecoder d;
      std::vector<InputEvent> out;
      for (std::size_t i = 0; i < endless.size(); i += step) d.Feed(endless.substr(i, step), out);
      // The limit's worth of bytes is dropped; the two digits beyond it are typed.
      ASSERT_EQ(out.size(), 2u) << start + 1 << " " << step;
      // Reading the first element needs the size assertion above, which leaves the test if the
      // count is wrong.
      EXPECT_EQ(out[0], Char('1', "1"));
      // The decoder must be back to reading plain input; if it still waited inside the dropped
      // sequence, later keys would be swallowed with it.
      EXPECT_FALSE(d.Waiting());
    }
  }
}

}  // namespace
}  // namespace zorb
