// The headless script language: lines that drive the keyboard and the clock of a run and ask
// for output. Parsing does no I/O, so tests and the fuzzer feed it text directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/HeldKeyNames.h"
#include "console/Machine.h"

namespace zorb {

struct ScriptLine {
  enum class Kind {
    Clock,        // clock SS
    Type,         // type "TEXT"
    Hold,         // hold KEY...
    Release,      // release KEY... / release all
    WaitPolls,    // wait N polls
    WaitPasses,   // wait N passes
    Dump,         // dump
    DumpHex,      // dump hex
    State,        // state
    Tones,        // tones
    ExpectState,  // expect state JSON
    ExpectHex,    // expect hex CRC
    Screenshot,   // screenshot FILE
  };
  Kind kind = Kind::Dump;
  int lineNumber = 0;
  std::int64_t number = 0;   // seconds for clock, N for wait
  std::uint8_t keyBits = 0;  // hold / release: the keys, by their state-byte bits
  std::vector<Key> keys;     // type: the keys typed
  std::string text;          // expect: the JSON object, or the 8 hex digits of the CRC
  std::string path;          // screenshot: the PNG file to write
};

struct Script {
  std::vector<ScriptLine> lines;
};

struct ScriptError {
  int lineNumber = 0;
  std::string message;
};

// Parses a whole script. On failure, error says where and what.
std::optional<Script> ParseScript(std::string_view text, ScriptError& error);

}  // namespace zorb
