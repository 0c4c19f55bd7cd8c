// The command line: one table of the options drives their parsing and --help, and a test holds
// the manual page's OPTIONS section to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorb {

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  bool terminal = false;
  std::string script;  // "-" is standard input
  std::int64_t maxSteps = 100'000'000;
  std::int64_t maxRunSteps =
      0;               // --max-run-steps: the most polls and passes of a scripted run; 0: no bound
  std::string record;  // write the run as a script to this file
  std::string replay;  // show the run of this script in a window or a terminal
  std::string scores;  // --scores: the high-score table's file
  bool noScores = false;  // --no-scores: the table is kept in memory only

  bool window = false;      // --window: a window even without DISPLAY (SDL picks the driver)
  bool fullscreen = false;  // the window starts in fullscreen
  int scale = 0;            // the window starts at scale x 640 x 480; 0: the largest that fits
  int speed = 100;          // percent of the normal pace
  bool vsync = true;
  std::string renderer = "auto";  // --renderer auto|gpu|cpu: how the window draws its picture
  // The first option given that only the window has a use for (--scale, --no-vsync,
  // --renderer), "" if none; and whether --speed was given. Neither means anything headless,
  // nor the window's options in a terminal.
  std::string windowOption;
  bool speedGiven = false;
};

inline constexpr const char* kUsage =
    "usage: zorbling [--window] [--fullscreen] [--scale N] [--no-vsync] [--renderer auto|gpu|cpu]\n"
    "                [--speed PERCENT]\n"
    "       zorbling --terminal [--speed PERCENT]\n"
    "       zorbling --replay FILE [--terminal] [--speed PERCENT]\n"
    "       zorbling --headless --script FILE | --replay FILE [--max-steps N]\n"
    "                [--max-run-steps N]\n"
    "       zorbling --help | --version\n"
    "       (--record FILE records any of them; --scores FILE or --no-scores says where\n"
    "       the high-score table is kept)";

// The most polls and passes --max-steps and --max-run-steps take: hours of a processor's time,
// more than any script needs and few enough that a run from someone else ends.
inline constexpr std::int64_t kMostSteps = 1'000'000'000'000;

// One option as --help and the manual page show it.
struct OptionInfo {
  const char* name;   // "--scale"
  const char* alias;  // another name ("-h"), or null
  const char* value;  // what follows it ("N", "FILE"), or null for an option without one
  const char* help;   // its text in --help, its lines apart by '\n'
};

// Every option, in the order --help and the manual page list them.
std::vector<OptionInfo> OptionTable();
// The options' part of --help: a line or more for each, the texts in one column.
std::string OptionsHelp();

// Parses argv[1..]: each option at most once, "--" ends them. On failure returns nullopt and
// says what is wrong in error.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

}  // namespace zorb
