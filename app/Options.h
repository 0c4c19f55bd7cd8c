// The command line.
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
  std::string script;  // "-" is standard input
  std::int64_t maxSteps = 100'000'000;
  std::string record;  // write the run as a script to this file
};

inline constexpr const char* kUsage =
    "usage: zorbling [--headless] [--script FILE] [--max-steps N] [--record FILE] [--help] "
    "[--version]";

// Parses argv[1..]. On failure returns nullopt and says what is wrong in error.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

}  // namespace zorb
