#include "app/Options.h"

#include <charconv>

#include "console/TextEscapes.h"

namespace zorb {

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    // A file name: given once, and not empty.
    auto fileName = [&](std::string& out) {
      if (!out.empty()) {
        error = a + " is given twice";
        return false;
      }
      if (!value(out)) return false;
      if (out.empty()) {
        error = a + " needs a file name, not ''";
        return false;
      }
      return true;
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--terminal") {
      o.terminal = true;
    } else if (a == "--script") {
      if (!fileName(o.script)) return std::nullopt;
    } else if (a == "--record") {
      if (!fileName(o.record)) return std::nullopt;
    } else if (a == "--replay") {
      if (!fileName(o.replay)) return std::nullopt;
    } else if (a == "--scores") {
      if (!value(o.scores)) return std::nullopt;
      if (o.scores.empty()) {
        error = "--scores needs a file name";
        return std::nullopt;
      }
    } else if (a == "--no-scores") {
      o.noScores = true;
    } else if (a == "--max-steps") {
      std::string v;
      if (!value(v)) return std::nullopt;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), o.maxSteps);
      if (ec != std::errc() || p != v.data() + v.size() || o.maxSteps < 1) {
        error = "--max-steps needs a whole number of at least 1, not '" + Printable(v) + "'";
        return std::nullopt;
      }
    } else if (a == "--window") {
      o.window = true;
    } else if (a == "--fullscreen") {
      o.window = o.fullscreen = true;
    } else if (a == "--no-vsync") {
      o.vsync = false;
    } else if (a == "--renderer") {
      if (!value(o.renderer)) return std::nullopt;
      if (o.renderer != "auto" && o.renderer != "gpu" && o.renderer != "cpu") {
        error = "--renderer needs auto, gpu or cpu, not '" + Printable(o.renderer) + "'";
        return std::nullopt;
      }
    } else if (a == "--scale" || a == "--speed") {
      std::string v;
      if (!value(v)) return std::nullopt;
      int n = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      bool isScale = a == "--scale";
      int lo = isScale ? 1 : 10, hi = isScale ? 8 : 1000;
      if (ec != std::errc() || p != v.data() + v.size() || n < lo || n > hi) {
        error = a + " needs a whole number from " + std::to_string(lo) + " to " +
                std::to_string(hi) + ", not '" + Printable(v) + "'";
        return std::nullopt;
      }
      (isScale ? o.scale : o.speed) = n;
    } else {
      error = "unknown option '" + Printable(a) + "'";
      return std::nullopt;
    }
  }
  if (o.headless && o.script.empty() && o.replay.empty() && !o.help && !o.version) {
    error = "--headless needs --script FILE or --replay FILE";
    return std::nullopt;
  }
  if (!o.script.empty() && !o.replay.empty()) {
    error = "--script and --replay exclude each other";
    return std::nullopt;
  }
  if (o.terminal && o.headless) {
    error = "--terminal and --headless exclude each other";
    return std::nullopt;
  }
  if (o.headless && o.window) {
    error = "--headless goes without --window and --fullscreen";
    return std::nullopt;
  }
  if (o.terminal && o.window) {
    error = "--terminal and --window exclude each other";
    return std::nullopt;
  }
  if (o.noScores && !o.scores.empty()) {
    error = "--scores and --no-scores exclude each other";
    return std::nullopt;
  }
  if (!o.script.empty() && !o.headless) {
    error = "--script goes with --headless";
    return std::nullopt;
  }
  if (o.record == "-" && (o.headless || !o.replay.empty() || o.terminal)) {
    error = "--record - writes to standard output, which this run uses already";
    return std::nullopt;
  }
  return o;
}

}  // namespace zorb
