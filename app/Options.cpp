/*
 * Turns the command line into an Options value and renders the help text, both from the one table
 * kEntries. ParseOptions runs in two stages: ApplyArguments walks the arguments and lets the
 * matching entry's function store its value, then CombinationProblem judges the finished set, so
 * the order of the options does not decide whether a combination is accepted. A failure in either
 * stage fills error and yields no Options at all, which is why an entry's function may leave a
 * half-changed object behind. OptionTable and OptionsHelp read the same table without parsing
 * anything.
 */
#include "app/Options.h"

#include <charconv>

#include "console/TextEscapes.h"

namespace zorb {

namespace {

using Apply = bool (*)(Options& o, const std::string& value, std::string& error);

// Refuses an empty name because an empty string in Options means that the option was not given:
// CombinationProblem tests script, replay and scores with empty(). A lone "-" passes through
// unchanged.
bool FileName(std::string& out, const char* option, const std::string& value, std::string& error) {
  if (value.empty()) {
    error = std::string(option) + " needs a file name, not ''";
    return false;
  }
  out = value;
  return true;
}

// Int is deduced from out, lo and hi together, so all three must have the same type; the 64-bit
// options therefore pass std::int64_t{1} rather than a plain 1.
template <typename Int>
bool WholeNumber(Int& out, const char* option, const std::string& value, Int lo, Int hi,
                 std::string& error) {
  Int n = 0;
  auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  // Each test catches a different input. With --scale, "" or "abc" sets ec, as does a number too
  // big for Int; "2x" parses as 2 but leaves p before the end; "9" parses whole and fails the
  // range. from_chars skips no blanks and takes no plus sign, so " 2" and "+2" are refused too.
  // out is written only after all of them pass.
  if (ec != std::errc() || p != value.data() + value.size() || n < lo || n > hi) {
    error = std::string(option) + " needs a whole number from " + std::to_string(lo) + " to " +
            std::to_string(hi) + ", not '" + Printable(value) + "'";
    return false;
  }
  out = n;
  return true;
}

struct Entry {
  OptionInfo info;
  Apply apply;
};

// Keeps the first name only, so that a refusal names one option: "--no-vsync --scale 2 --headless
// --script f" is told about --no-vsync.
void WindowOption(Options& o, const char* name) {
  if (o.windowOption.empty()) o.windowOption = name;
}

// The options in the order --help and the manual page list them. Each help text is wrapped to
// fit beside the names in 80 columns.
const Entry kEntries[] = {
    {{"--window", nullptr, nullptr, "play in a window (SDL chooses how it is shown)"},
     [](Options& o, const std::string&, std::string&) { return o.window = true; }},
    {{"--fullscreen", nullptr, nullptr, "play in a window that fills the screen (F11 toggles)"},
     [](Options& o, const std::string&, std::string&) { return o.window = o.fullscreen = true; }},
    {{"--scale", nullptr, "N",
      "open the window at N x 640 x 480 (1 to 8; default: where\nit was last, or the largest "
      "that fits the desktop\nwith its frame)"},
     [](Options& o, const std::string& v, std::string& e) {
       // Noted before the number is checked, which does no harm because a bad number makes
       // ParseOptions drop the whole object.
       WindowOption(o, "--scale");
       return WholeNumber(o.scale, "--scale", v, 1, 8, e);
     }},
    {{"--no-vsync", nullptr, nullptr, "present frames without waiting for the display"},
     [](Options& o, const std::string&, std::string&) {
       WindowOption(o, "--no-vsync");
       // This one stores false, so it cannot return its assignment as the other switches do; the
       // returned value means success.
       o.vsync = false;
       return true;
     }},
    {{"--renderer", nullptr, "WHICH",
      "how the window draws: gpu (SDL's renderer), cpu (only the\nchanged rows, on the "
      "processor) or auto (default: gpu\nunless the only renderer is a software one)"},
     [](Options& o, const std::string& v, std::string& e) {
       if (v != "auto" && v != "gpu" && v != "cpu") {
         e = "--renderer needs auto, gpu or cpu, not '" + Printable(v) + "'";
         return false;
       }
       WindowOption(o, "--renderer");
       o.renderer = v;
       return true;
     }},
    {{"--speed", nullptr, "PERCENT", "run at PERCENT of the normal pace (10 to 1000; default 100)"},
     [](Options& o, const std::string& v, std::string& e) {
       // The flag is needed because "--speed 100" leaves speed at its default, and a headless run
       // must refuse it all the same.
       o.speedGiven = true;
       return WholeNumber(o.speed, "--speed", v, 10, 1000, e);
     }},
    {{"--terminal", nullptr, nullptr, "play in this terminal"},
     [](Options& o, const std::string&, std::string&) { return o.terminal = true; }},
    {{"--record", nullptr, "FILE",
      "write the run as a script that replays it exactly (renamed\ninto place at the end; - for "
      "standard output in a window)"},
     [](Options& o, const std::string& v, std::string& e) {
       return FileName(o.record, "--record", v, e);
     }},
    {{"--replay", nullptr, "FILE",
      "show the run of a script in the window (or, with --terminal,\nin this terminal) at its own "
      "pace; the game's keys do\nnothing, Ctrl+C quits; with --headless, check it at once\n"
      "(the way to check a recording from someone else: it writes\nno files)"},
     [](Options& o, const std::string& v, std::string& e) {
       return FileName(o.replay, "--replay", v, e);
     }},
    {{"--scores", nullptr, "FILE",
      "keep the high-score table in FILE (default in a window or a\nterminal: "
      "$XDG_STATE_HOME/zorbling/high-scores, or\n~/.local/state/zorbling/high-scores; headless "
      "runs,\nrecordings and replays keep it in memory)"},
     [](Options& o, const std::string& v, std::string& e) {
       return FileName(o.scores, "--scores", v, e);
     }},
    {{"--no-scores", nullptr, nullptr, "keep the high-score table in memory only"},
     [](Options& o, const std::string&, std::string&) { return o.noScores = true; }},
    {{"--headless", nullptr, nullptr, "run without window, terminal or sound, driven by a script"},
     [](Options& o, const std::string&, std::string&) { return o.headless = true; }},
    {{"--script", nullptr, "FILE",
      "the script of a headless run; - (standard input), a pipe or\na FIFO is carried out line "
      "by line as it arrives"},
     [](Options& o, const std::string& v, std::string& e) {
       return FileName(o.script, "--script", v, e);
     }},
    {{"--max-steps", nullptr, "N",
      "give up a wait after N polls and passes (1 to 10^12;\ndefault 100000000)"},
     [](Options& o, const std::string& v, std::string& e) {
       return WholeNumber(o.maxSteps, "--max-steps", v, std::int64_t{1}, kMostSteps, e);
     }},
    {{"--max-run-steps", nullptr, "N",
      "end a scripted run after N polls and passes in all, with\nstatus 3 (1 to 10^12; default: "
      "no bound): for scripts from\nothers"},
     [](Options& o, const std::string& v, std::string& e) {
       // The range starts at 1, so the 0 that stands for no bound in Options comes only from
       // leaving the option out.
       return WholeNumber(o.maxRunSteps, "--max-run-steps", v, std::int64_t{1}, kMostSteps, e);
     }},
    {{"--help", "-h", nullptr, "show this help"},
     [](Options& o, const std::string&, std::string&) { return o.help = true; }},
    {{"--version", nullptr, nullptr, "show the version"},
     [](Options& o, const std::string&, std::string&) { return o.version = true; }},
};

// The column where the help texts start.
constexpr std::size_t kHelpColumn = 20;

}  // namespace

std::vector<OptionInfo> OptionTable() {
  std::vector<OptionInfo> infos;
  // The copies hold pointers to string literals, so they stay valid for the whole run.
  for (const Entry& e : kEntries) infos.push_back(e.info);
  return infos;
}

std::string OptionsHelp() {
  std::string out;
  for (const Entry& e : kEntries) {
    std::string names = "  ";
    if (e.info.alias) names += std::string(e.info.alias) + ", ";
    names += e.info.name;
    if (e.info.value) names += std::string(" ") + e.info.value;
    // Names too long for the column stand on a line of their own.
    if (names.size() + 2 > kHelpColumn) {
      out += names + "\n";
      names.clear();
    }
    // Pads short names to the column, or makes a blank margin of a name just cleared.
    names.resize(kHelpColumn, ' ');
    std::string_view help = e.info.help;
    // Prints one help line per turn. The names go out with the first, so a help text must not be
    // empty or a short name would vanish from the list.
    for (bool first = true; !help.empty(); first = false) {
      std::size_t nl = help.find('\n');
      out += first ? names : std::string(kHelpColumn, ' ');
      out += help.substr(0, nl);
      out += '\n';
      // The last line has no newline: find gives npos, substr takes the rest, and dropping all of
      // it ends the loop.
      help.remove_prefix(nl == std::string_view::npos ? help.size() : nl + 1);
    }
  }
  return out;
}

namespace {

// Matches whole names only, so "--scale=2" and shortened names are unknown. Returns null for
// those.
const Entry* EntryNamed(const std::string& arg) {
  const Entry* entry = nullptr;
  for (const Entry& e : kEntries)
    if (arg == e.info.name || (e.info.alias && arg == e.info.alias)) entry = &e;
  return entry;
}

// Applies the arguments to o in turn: each a known option, given once, followed by its value
// if it takes one; nothing after "--".
bool ApplyArguments(const std::vector<std::string>& args, Options& o, std::string& error) {
  // One flag per row of kEntries, in the same order.
  bool given[std::size(kEntries)] = {};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // The end of the options; the program takes nothing after them.
      if (i + 1 < args.size()) {
        error = "unexpected argument '" + Printable(args[i + 1]) +
                "' (the program takes options "
                "only)";
        return false;
      }
      break;
    }
    const Entry* entry = EntryNamed(a);
    if (!entry) {
      error = "unknown option '" + Printable(a) + "'";
      return false;
    }
    // The row's distance from the table's start is its index. An alias shares its row, so "-h
    // --help" counts as giving --help twice.
    bool& seen = given[entry - kEntries];
    if (seen) {
      error = std::string(entry->info.name) + " is given twice";
      return false;
    }
    seen = true;
    std::string value;
    if (entry->info.value) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      // The value is taken whatever it looks like: "--script --headless" names a file
      // "--headless", and a "--" here does not end the options.
      value = args[++i];
    }
    if (!entry->apply(o, value, error)) return false;
  }
  return true;
}

// Why the options given make no run together, or "" when they do; the first rule broken is
// told.
std::string CombinationProblem(const Options& o) {
  // A replay counts as a script here, so either one satisfies --headless.
  const bool scripted = !o.script.empty() || !o.replay.empty();
  struct Rule {
    bool broken;
    std::string message;
  };
  // The order decides which message is shown: "--script a --replay b" breaks both the second rule
  // and the later one that asks for --headless, and the second is told. --help and --version are
  // excused from the first rule only. Since --fullscreen also sets window, the rules on window
  // cover it.
  const Rule rules[] = {
      {o.headless && !scripted && !o.help && !o.version,
       "--headless needs --script FILE or --replay FILE"},
      {!o.script.empty() && !o.replay.empty(), "--script and --replay exclude each other"},
      {o.terminal && o.headless, "--terminal and --headless exclude each other"},
      {o.headless && o.window, "--headless goes without --window and --fullscreen"},
      {o.terminal && o.window, "--terminal and --window exclude each other"},
      // Options that mean nothing in the run asked for are refused rather than ignored.
      {o.headless && !o.windowOption.empty(),
       "--headless goes without " + o.windowOption + ", which is the window's"},
      {o.headless && o.speedGiven,
       "--headless goes without --speed: a headless run keeps no pace, it runs at once"},
      {o.terminal && !o.windowOption.empty(),
       "--terminal goes without " + o.windowOption + ", which is the window's"},
      {o.noScores && !o.scores.empty(), "--scores and --no-scores exclude each other"},
      {!o.script.empty() && !o.headless, "--script goes with --headless"},
      {o.record == "-" && (o.headless || !o.replay.empty() || o.terminal),
       "--record - writes to standard output, which this run uses already"},
  };
  for (const Rule& r : rules)
    if (r.broken) return r.message;
  return {};
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  if (!ApplyArguments(args, o, error)) return std::nullopt;
  // error is written only when a rule is broken; on success the caller's string is left as it was.
  if (std::string problem = CombinationProblem(o); !problem.empty()) {
    error = problem;
    return std::nullopt;
  }
  return o;
}

}  // namespace zorb
