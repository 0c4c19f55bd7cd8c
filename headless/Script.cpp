/*
 * Turns script text into ScriptLine values, or into one error that names the line and the reason.
 * ParseScript cuts the text at line feeds and hands each piece to ParseScriptLine, which strips a
 * byte order mark or a carriage return and runs a LineParser over it. The parser takes the first
 * word, finds it in kWords and calls that entry's reader, which eats the rest of the line from the
 * front of rest_. The help lists are built from the same table, so a new word needs an entry there
 * besides its reader. The first bad line ends the parse, and no partial script comes back.
 */
#include "headless/Script.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "console/TextEscapes.h"

namespace zorb {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits off the next blank-separated word; rest is what follows it.
std::string_view NextWord(std::string_view& rest) {
  // With "  wait 3 polls" the word is "wait" and rest becomes " 3 polls". An empty word means that
  // nothing but blanks was left, which the readers use as their end-of-line test.
  std::size_t i = 0;
  while (i < rest.size() && IsBlank(rest[i])) ++i;
  std::size_t j = i;
  while (j < rest.size() && !IsBlank(rest[j])) ++j;
  std::string_view word = rest.substr(i, j - i);
  rest.remove_prefix(j);
  return word;
}

// A word of the script as a message quotes it: at most 40 bytes of it.
std::string Shown(std::string_view word) {
  constexpr std::size_t kMost = 40;
  // A word of 41 bytes comes out as its first 40 and three dots.
  return word.size() <= kMost ? std::string(word) : std::string(word.substr(0, kMost)) + "...";
}

// Whether a path has a ".." among its parts.
bool ClimbsUp(std::string_view path) {
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    // Whole parts are compared, so "a/../b" is caught while "a..b/c" passes. Without a slash,
    // substr takes all that is left, which checks the last part too.
    if (path.substr(0, slash) == "..") return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

bool AllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  // An empty word does not count as digits, so a missing number is never taken for one.
  return !s.empty();
}

bool OnlyBlanks(std::string_view s) {
  for (char c : s)
    if (!IsBlank(c)) return false;
  return true;
}

// Takes digits only, with no sign, and leading zeros are fine: "007" gives 7. At 18 digits the
// value always fits in 64 bits, so longer words are refused before the conversion.
std::optional<std::int64_t> WholeNumber(std::string_view w) {
  if (w.empty() || w.size() > 18) return std::nullopt;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  // from_chars stops at the first character it cannot use, so "12a" is caught by the end pointer;
  // it would accept a minus sign by itself, hence the explicit test.
  if (ec != std::errc() || p != w.data() + w.size() || w[0] == '-' || w[0] == '+')
    return std::nullopt;
  return v;
}

// Reads one line and is then done with. Each reader takes its part off the front of rest_, so the
// order of the calls is the order of the words in the line.
class LineParser {
 public:
  LineParser(std::string_view text, std::int64_t number, ScriptError& error)
      : rest_(text), number_(number), error_(error) {}

  // Returns false on error; true with *line unset for an ignored line.
  bool Parse(std::optional<ScriptLine>& line);

  // Returns false so that a reader can fail and leave in one statement. The message may quote
  // bytes of the script, so it goes through Printable.
  bool Fail(std::string message) {
    error_.lineNumber = number_;
    error_.message = Printable(message);
    return false;
  }
  // The closing step of a reader: trailing blanks are accepted, anything else is an error.
  bool NoMore(std::string_view what) {
    if (OnlyBlanks(rest_)) return true;
    return Fail("unexpected text after " + std::string(what));
  }

  // The readers of what follows a line's word, called through the table of words below: each
  // fills l, or returns false with the error set.
  bool ParseClock(ScriptLine& l) {
    std::string_view w = NextWord(rest_);
    auto v = WholeNumber(w);
    // The length limit lets "5" and "05" both mean 5 but refuses "005".
    if (w.empty() || w.size() > 2 || !v || *v > 59) return Fail("clock needs seconds from 0 to 59");
    l.kind = ScriptLine::Kind::Clock;
    l.number = *v;
    return NoMore("clock seconds");
  }

  // Goes through the line character by character instead of with NextWord, because blanks inside
  // the quotes are part of the text.
  bool ParseType(ScriptLine& l) {
    l.kind = ScriptLine::Kind::Type;
    std::size_t i = 0;
    while (i < rest_.size() && IsBlank(rest_[i])) ++i;
    if (i == rest_.size() || rest_[i] != '"') return Fail("type needs a quoted text");
    ++i;
    // For the text a\0H, the a gives Key::Char, \0 only sets this flag, and the H then gives
    // Key::Extended, so two keys come out.
    bool pendingZero = false;  // "\0" seen: the next character is the second half of one key
    for (;;) {
      if (i >= rest_.size()) return Fail("unterminated text");
      char c = rest_[i++];
      std::uint8_t byte = 0;
      // i is already past the closing quote here. A text may not end between the two halves of an
      // extended key.
      if (c == '"') {
        if (pendingZero) return Fail("\\0 must be followed by a character");
        break;
      }
      if (c == '\\') {
        if (i >= rest_.size()) return Fail("unterminated text");
        const char e = rest_[i];
        // Handled before ReadEscape because \0 yields no key of its own; the continue skips the
        // push below.
        if (e == '0') {
          if (pendingZero) return Fail("\\0 must be followed by a character");
          pendingZero = true;
          ++i;
          continue;
        }
        // ReadEscape is given what follows the backslash, and i stands on that same character, so
        // adding the escape's length lands just after it.
        auto escape = ReadEscape(rest_.substr(i));
        if (!escape) {
          if (e == 'x') return Fail("\\x needs two hex digits");
          return Fail(std::string("unknown escape \\") + e);
        }
        byte = escape->byte;
        i += escape->length;
      } else {
        byte = static_cast<std::uint8_t>(c);
      }
      if (pendingZero) {
        l.keys.push_back(Key::Extended(byte));
        pendingZero = false;
      } else {
        l.keys.push_back(Key::Char(byte));
      }
    }
    // Drops the text with its closing quote, so that NoMore sees only what comes after it.
    rest_.remove_prefix(i);
    return NoMore("the quoted text");
  }

  bool ParseKeys(ScriptLine& l, ScriptLine::Kind kind) {
    l.kind = kind;
    std::string_view w = NextWord(rest_);
    if (w.empty())
      return Fail(kind == ScriptLine::Kind::Hold ? "hold needs a key" : "release needs a key");
    // "all" has this meaning only for release and only as the first word; it sets all eight bits.
    if (kind == ScriptLine::Kind::Release && w == "all") {
      l.keyBits = 0xFF;
      return NoMore("release all");
    }
    // The bits are combined with OR, so naming a key twice changes nothing. The loop ends only
    // when the line is used up, which makes a NoMore call needless.
    for (; !w.empty(); w = NextWord(rest_)) {
      auto bit = HeldKeyNamed(w);
      if (!bit) return Fail("unknown key '" + Shown(w) + "'");
      l.keyBits |= *bit;
    }
    return true;
  }

  bool ParseWait(ScriptLine& l) {
    std::string_view n = NextWord(rest_);
    std::string_view unit = NextWord(rest_);
    auto v = WholeNumber(n);
    // A word of digits alone that WholeNumber refuses can only be longer than 18 digits, so it
    // gets a message of its own.
    if (!v && AllDigits(n)) return Fail("wait count " + Shown(n) + " is too large");
    // The runner raises its count before comparing it with this number, so a count of 0 would
    // never be met.
    if (!v || *v < 1) return Fail("wait needs a count of at least 1");
    if (unit == "polls")
      l.kind = ScriptLine::Kind::WaitPolls;
    else if (unit == "passes")
      l.kind = ScriptLine::Kind::WaitPasses;
    else
      return Fail("wait counts polls or passes");
    l.number = *v;
    // Only a wait for passes may go on with "or poll"; after "polls", further words fall through
    // to NoMore.
    if (l.kind == ScriptLine::Kind::WaitPasses && !OnlyBlanks(rest_)) {
      // "or poll": the wait also ends at the next poll, which after a game is the front end's.
      std::string_view orWord = NextWord(rest_);
      std::string_view pollWord = NextWord(rest_);
      if (orWord != "or" || pollWord != "poll")
        return Fail("wait N passes takes no word but or poll");
      l.kind = ScriptLine::Kind::WaitPassesOrPoll;
    }
    return NoMore("wait");
  }

  // The generator's state for the next game: 24 bits.
  bool ParseSeed(ScriptLine& l) {
    // The largest 24-bit value, 16777215, the same limit the message gives.
    constexpr std::int64_t kMostSeed = 0xFFFFFF;
    std::string_view w = NextWord(rest_);
    auto v = WholeNumber(w);
    if (!v || *v > kMostSeed) return Fail("seed needs a number from 0 to 16777215");
    l.kind = ScriptLine::Kind::Seed;
    l.number = *v;
    return NoMore("the seed");
  }

  bool ParseDump(ScriptLine& l) {
    std::string_view w = NextWord(rest_);
    if (w.empty()) {
      l.kind = ScriptLine::Kind::Dump;
      return true;
    }
    if (w != "hex") return Fail("dump takes no word but hex");
    l.kind = ScriptLine::Kind::DumpHex;
    return NoMore("dump hex");
  }

  bool ParseExpect(ScriptLine& l) {
    std::string_view what = NextWord(rest_);
    // The value is a single word, so a blank inside the JSON cuts it short: {"a": 1} arrives as
    // {"a": and is refused for its last character.
    std::string_view value = NextWord(rest_);
    if (what == "state") {
      // The size test has to come first, since front and back must not be called on an empty view.
      if (value.size() < 2 || value.front() != '{' || value.back() != '}' ||
          !nlohmann::json::accept(value))
        return Fail("expect state needs a JSON object without blanks");
      l.kind = ScriptLine::Kind::ExpectState;
    } else if (what == "hex") {
      // The runner compares the digits as text, so the form is fixed here: exactly eight, in lower
      // case.
      bool ok = value.size() == 8;
      for (char c : value) ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
      if (!ok) return Fail("expect hex needs 8 lowercase hex digits");
      l.kind = ScriptLine::Kind::ExpectHex;
    } else {
      return Fail("expect takes state or hex");
    }
    l.text = std::string(value);
    return NoMore("the expected value");
  }

  bool ParseScreenshot(ScriptLine& l) {
    l.kind = ScriptLine::Kind::Screenshot;
    // The name is one blank-separated word, so it cannot contain blanks.
    std::string_view w = NextWord(rest_);
    if (w.empty()) return Fail("screenshot needs a file name");
    // A script may come from anyone: its pictures go in the folder the program runs in, or
    // below it.
    if (w.front() == '/' || ClimbsUp(w))
      return Fail(
          "screenshot needs a name in this folder or below it, without '/' at the start "
          "or '..', not '" +
          Shown(w) + "'");
    l.path = std::string(w);
    return NoMore("the file name");
  }

  // The high-score table the run's store holds: ten entries of points and quoted initials.
  bool ParseScores(ScriptLine& l) {
    constexpr int kEntries = 10;
    l.kind = ScriptLine::Kind::Scores;
    for (int n = 0; n < kEntries; ++n) {
      // A blank is needed between a score and its quote: 1234567"ABC" would be read as one word
      // and fail the digit test.
      std::string_view w = NextWord(rest_);
      if (w.empty()) return Fail("scores needs ten entries of a score and quoted initials");
      // The score stays text, so its leading zeros are kept.
      if (!AllDigits(w) || w.size() < 7 || w.size() > 8)
        return Fail("scores needs each score as 7 or 8 digits, not '" + Shown(w) + "'");
      std::string initials;
      if (!QuotedBytes(initials)) return false;
      // Counted after the escapes are decoded, so an escape of several characters is one initial.
      if (initials.size() > 3) return Fail("scores takes at most three initials an entry");
      l.scores.emplace_back(std::string(w), std::move(initials));
    }
    return NoMore("the ten entries");
  }

  // A quoted text of single bytes (no key pairs), as a recorder writes initials.
  bool QuotedBytes(std::string& bytes) {
    // Appends the decoded bytes to the caller's string and leaves rest_ just after the closing
    // quote, ready for the next entry.
    std::size_t i = 0;
    while (i < rest_.size() && IsBlank(rest_[i])) ++i;
    if (i == rest_.size() || rest_[i] != '"') return Fail("scores needs quoted initials");
    for (++i;;) {
      if (i >= rest_.size()) return Fail("unterminated text");
      char c = rest_[i++];
      if (c == '"') break;
      if (c != '\\') {
        bytes += c;
        continue;
      }
      auto escape = ReadEscape(rest_.substr(i));
      if (!escape) {
        // A line may end right after the backslash, so i is checked against the size before each
        // look at the character.
        if (i < rest_.size() && rest_[i] == 'x') return Fail("\\x needs two hex digits");
        return Fail(i < rest_.size() ? std::string("unknown escape \\") + rest_[i]
                                     : std::string("unterminated text"));
      }
      bytes += static_cast<char>(escape->byte);
      i += escape->length;
    }
    rest_.remove_prefix(i);
    return true;
  }

  bool ParseBare(ScriptLine& l, ScriptLine::Kind kind, std::string_view what) {
    l.kind = kind;
    return NoMore(what);
  }

 private:
  // A view of the caller's text, which must outlive the parser; it shrinks as words are read.
  std::string_view rest_;
  std::int64_t number_;
  // The caller's error, written only by Fail, so it stays as it was when the line is good.
  ScriptError& error_;
};

// One word a line starts with: the forms of its lines, as --help and the documents show them,
// and what reads the rest of the line.
struct Word {
  ScriptWordInfo info;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  bool (*parse)(LineParser& p, ScriptLine& l);
};

// The lines in the order --help names them. Each form is what follows the word ("" for the
// word alone), its placeholders in capitals.
const Word kWords[] = {
    {{"clock", {"SS"}}, [](LineParser& p, ScriptLine& l) { return p.ParseClock(l); }},
    {{"type", {"\"TEXT\""}}, [](LineParser& p, ScriptLine& l) { return p.ParseType(l); }},
    {{"hold", {"KEY..."}},
     [](LineParser& p, ScriptLine& l) { return p.ParseKeys(l, ScriptLine::Kind::Hold); }},
    {{"release", {"KEY...", "all"}},
     [](LineParser& p, ScriptLine& l) { return p.ParseKeys(l, ScriptLine::Kind::Release); }},
    {{"wait", {"N polls", "N passes", "N passes or poll"}},
     [](LineParser& p, ScriptLine& l) { return p.ParseWait(l); }},
    {{"dump", {"", "hex"}}, [](LineParser& p, ScriptLine& l) { return p.ParseDump(l); }},
    {{"state", {""}},
     [](LineParser& p, ScriptLine& l) { return p.ParseBare(l, ScriptLine::Kind::State, "state"); }},
    {{"observe", {""}},
     [](LineParser& p, ScriptLine& l) {
       return p.ParseBare(l, ScriptLine::Kind::Observe, "observe");
     }},
    {{"seed", {"N"}}, [](LineParser& p, ScriptLine& l) { return p.ParseSeed(l); }},
    {{"scores", {"TABLE"}}, [](LineParser& p, ScriptLine& l) { return p.ParseScores(l); }},
    {{"tones", {""}},
     [](LineParser& p, ScriptLine& l) { return p.ParseBare(l, ScriptLine::Kind::Tones, "tones"); }},
    {{"screenshot", {"FILE"}}, [](LineParser& p, ScriptLine& l) { return p.ParseScreenshot(l); }},
    {{"expect", {"state JSON", "hex CRC"}},
     [](LineParser& p, ScriptLine& l) { return p.ParseExpect(l); }},
};

bool LineParser::Parse(std::optional<ScriptLine>& line) {
  std::string_view word = NextWord(rest_);
  // A '#' starts a comment only at the line's first word: "clock 5 # note" fails as unexpected
  // text.
  if (word.empty() || word[0] == '#') return true;
  for (const Word& w : kWords) {
    if (word != w.info.word) continue;
    ScriptLine l;
    l.lineNumber = number_;
    // line is set only after the reader succeeds, so a half-filled ScriptLine never gets out.
    if (!w.parse(*this, l)) return false;
    line = std::move(l);
    return true;
  }
  return Fail("unknown command '" + Shown(word) + "'");
}

}  // namespace

std::vector<ScriptWordInfo> ScriptWordTable() {
  std::vector<ScriptWordInfo> infos;
  for (const Word& w : kWords) infos.push_back(w.info);
  return infos;
}

std::string ScriptWordList() {
  std::string list;
  for (const Word& w : kWords) list += (list.empty() ? "" : ", ") + std::string(w.info.word);
  return list;
}

bool ParseScriptLine(std::string_view text, std::int64_t number, std::optional<ScriptLine>& line,
                     ScriptError& error) {
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // Only the first line may carry the mark; on a later line its bytes would become part of the
  // first word.
  if (number == 1 && text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // Cleared first because a caller may pass the same variable again, and an empty line is how an
  // ignored line is told from a parsed one.
  line.reset();
  return LineParser(text, number, error).Parse(line);
}

std::optional<Script> ParseScript(std::string_view text, ScriptError& error) {
  Script script;
  std::int64_t number = 0;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a line feed takes all that is left. A line feed at the very end of the
    // text adds no further line.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // Ignored lines count too, so the number in an error is the line's place in the text.
    ++number;
    std::optional<ScriptLine> parsed;
    if (!ParseScriptLine(line, number, parsed, error)) return std::nullopt;
    if (parsed) script.lines.push_back(std::move(*parsed));
  }
  return script;
}

}  // namespace zorb
