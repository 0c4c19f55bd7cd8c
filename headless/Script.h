// The headless script language: lines that drive the keyboard and the clock of a run and ask
// for output. Parsing does no I/O, so tests and the fuzzer feed it text directly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/HeldKeyNames.h"
#include "console/Machine.h"

namespace zorb {

struct ScriptLine {
  enum class Kind {
    Clock,             // clock SS
    Type,              // type "TEXT"
    Hold,              // hold KEY...
    Release,           // release KEY... / release all
    WaitPolls,         // wait N polls
    WaitPasses,        // wait N passes
    WaitPassesOrPoll,  // wait N passes or poll
    Dump,              // dump
    DumpHex,           // dump hex
    State,             // state
    Observe,           // observe
    Seed,              // seed N
    Tones,             // tones
    ExpectState,       // expect state JSON
    ExpectHex,         // expect hex CRC
    Screenshot,        // screenshot FILE
    Scores,            // scores TABLE: ten entries of DIGITS "ABC"
  };
  Kind kind = Kind::Dump;
  std::int64_t lineNumber = 0;
  std::int64_t number = 0;   // seconds for clock, N for wait and seed
  std::uint8_t keyBits = 0;  // hold / release: the keys, by their state-byte bits
  std::vector<Key> keys;     // type: the keys typed
  std::string text;          // expect: the JSON object, or the 8 hex digits of the CRC
  std::string path;          // screenshot: the PNG file to write
  // scores: the high-score table's ten entries, best first: the score's 7 or 8 digits as the
  // board shows them, and the initials (the page's character codes, at most three).
  std::vector<std::pair<std::string, std::string>> scores;
};

struct Script {
  std::vector<ScriptLine> lines;
};

struct ScriptError {
  std::int64_t lineNumber = 0;
  std::string message;
};

// A word a script line starts with, and the forms of its lines: what follows the word in each
// ("" for the word alone), placeholders in capitals ("N passes or poll").
struct ScriptWordInfo {
  const char* word;
  std::array<const char*, 3> forms;  // unused ones are null
};

// Every word a line may start with, in the order --help names them.
std::vector<ScriptWordInfo> ScriptWordTable();
// The words as --help lists them: "clock, type, ...".
std::string ScriptWordList();

// Parses a whole script. On failure, error says where and what.
std::optional<Script> ParseScript(std::string_view text, ScriptError& error);

// Parses one line, given without its LF; a CR before the LF is allowed, and the first line may
// start with the UTF-8 byte order mark. Returns false with error set for a bad line; true with
// line left empty for a blank line or a comment.
bool ParseScriptLine(std::string_view text, std::int64_t number, std::optional<ScriptLine>& line,
                     ScriptError& error);

}  // namespace zorb
