// The command line: the option table that parses it, prints --help and is the manual page's
// OPTIONS section.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Options.h"

namespace zorb {
namespace {

// One option as listed: its names (an alias first) and the word of its value, if any.
struct Listed {
  std::vector<std::string> names;
  std::string value;
  // The names compare in order as well as by text, so an alias listed after its long name counts
  // as a difference.
  bool operator==(const Listed&) const = default;
};

// Lets a failed comparison print its options readably: an option with an alias and no value shows
// as "-h --help <>".
std::ostream& operator<<(std::ostream& os, const Listed& l) {
  for (const std::string& n : l.names) os << n << ' ';
  return os << '<' << l.value << '>';
}

// The tag lines of the manual page's OPTIONS section (the line after each .TP), read back as
// names and values: ".B \-\-window", ".BI \-\-scale " N"", ".BR \-h ", " \-\-help".
std::vector<Listed> ManualOptions(const std::string& manual) {
  std::istringstream in(manual);
  std::vector<Listed> listed;
  // inOptions holds from the OPTIONS heading to the next .SH line; tag holds only for the one line
  // after a .TP.
  bool inOptions = false, tag = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH", 0) == 0) {
      inOptions = line == ".SH OPTIONS";
      continue;
    }
    if (!inOptions) continue;
    if (line == ".TP") {
      tag = true;
      continue;
    }
    // The description lines under a tag also arrive here; with tag already cleared they are
    // skipped, so a dash in running text is not taken for an option.
    if (!tag) continue;
    tag = false;
    // Undoes the manual's escaped dashes before the line is split. Each replacement shortens the
    // line by one character, so the loop ends.
    for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
    std::string macro = line.substr(0, line.find(' '));
    std::vector<std::string> words;
    std::istringstream w(line.substr(macro.size()));
    // std::quoted keeps a quoted argument whole, spaces included, and reads an unquoted one as a
    // plain word: .BR \-h ", " \-\-help gives "-h", ", " and "--help".
    for (std::string word; w >> std::quoted(word);) words.push_back(word);
    Listed l;
    for (const std::string& word : words) {
      // Words with a leading dash are names. Of the rest, only a .BI line's argument is a value,
      // stripped of its leading spaces: " N" becomes "N". The ", " between two names is dropped.
      if (word.rfind("-", 0) == 0)
        l.names.push_back(word);
      else if (macro == ".BI" && word.find_first_not_of(' ') != std::string::npos)
        l.value = word.substr(word.find_first_not_of(' '));
    }
    listed.push_back(l);
  }
  return listed;
}

TEST(Options, TheManualPageListsEveryOptionOfTheTableInItsOrder) {
  std::ifstream file(std::string(ZORBLING_SOURCE_DIR) + "/packaging/zorbling.6");
  std::stringstream manual;
  manual << file.rdbuf();
  // A page that cannot be opened leaves the stream empty, so the test stops here with a clear
  // cause instead of a long mismatch.
  ASSERT_FALSE(manual.str().empty());
  std::vector<Listed> table;
  for (const OptionInfo& o : OptionTable()) {
    Listed l;
    // alias and value may be null, which leaves the alias out of the names and the value empty,
    // just as ManualOptions leaves them for a tag without them.
    if (o.alias) l.names.push_back(o.alias);
    l.names.push_back(o.name);
    if (o.value) l.value = o.value;
    table.push_back(l);
  }
  EXPECT_EQ(ManualOptions(manual.str()), table);
}

TEST(Options, HelpShowsEveryOptionOfTheTableWithItsValue) {
  const std::string help = OptionsHelp();
  // In the table's order, each at the start of a line, followed by its text.
  const std::string lines = "\n" + help;
  std::size_t at = 0;
  for (const OptionInfo& o : OptionTable()) {
    std::string names = std::string("\n  ") + (o.alias ? std::string(o.alias) + ", " : "") +
                        o.name + (o.value ? std::string(" ") + o.value : "");
    // Searching from the end of the previous match is what enforces the order: an option listed
    // too early is not found.
    std::size_t found = lines.find(names, at);
    ASSERT_NE(found, std::string::npos) << names;
    // Without this check a longer word would pass for the one sought, as "--scale N" would match
    // inside "--scale NUM".
    char after = lines[found + names.size()];
    EXPECT_TRUE(after == ' ' || after == '\n') << names;
    at = found + names.size();
  }
  // The length leaves out the newline itself, so a line may fill exactly 80 columns.
  for (std::size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos;
       start = end + 1)
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
}

TEST(Options, EachOptionIsGivenOnceAndDoubleDashEndsThem) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // "" when accepted
  };
  // Repeating an option is refused even with a different value or through its alias, and the
  // message gives the long name: "-h --help" reports --help.
  const Case cases[] = {
      {{"--speed", "50", "--speed", "60"}, "--speed is given twice"},
      {{"--scale", "2", "--scale", "3"}, "--scale is given twice"},
      {{"--renderer", "gpu", "--renderer", "cpu"}, "--renderer is given twice"},
      {{"--scores", "a", "--scores", "b"}, "--scores is given twice"},
      {{"--headless", "--headless", "--script", "s.zs"}, "--headless is given twice"},
      {{"-h", "--help"}, "--help is given twice"},
      {{"--headless", "--script", "s.zs", "--max-steps", "5", "--max-steps", "6"},
       "--max-steps is given twice"},
      {{"--window", "--fullscreen"}, ""},
      {{"--terminal", "--"}, ""},
      {{"--terminal", "--", "--speed", "50"},
       "unexpected argument '--speed' (the program takes options only)"},
      {{"--", "x"}, "unexpected argument 'x' (the program takes options only)"},
      {{"--headless", "--script", "--"}, ""},  // a value, not the end of the options
  };
  for (const Case& c : cases) {
    std::string error;
    auto o = ParseOptions(c.args, error);
    // An empty expected text means the arguments must parse; the error string must then also still
    // be empty.
    EXPECT_EQ(o.has_value(), !*c.error) << c.args[0] << ": " << error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(Options, StepBoundsStopShortOfEndlessRuns) {
  struct Case {
    const char* option;
    const char* value;
    std::int64_t taken;  // 0: refused
  };
  // Both sides of the upper bound are tried: 1000000000000 is taken and must equal kMostSteps, one
  // more is refused. 9223372036854775807 still fits in 64 bits, so it is the bound that has to
  // refuse it.
  const Case cases[] = {
      {"--max-steps", "1", 1},
      {"--max-steps", "1000000000000", kMostSteps},
      {"--max-steps", "1000000000001", 0},
      {"--max-steps", "9223372036854775807", 0},
      {"--max-steps", "0", 0},
      {"--max-run-steps", "5000", 5000},
      {"--max-run-steps", "1000000000001", 0},
      {"--max-run-steps", "-1", 0},
  };
  for (const Case& c : cases) {
    std::string error;
    auto o = ParseOptions({"--headless", "--script", "s.zs", c.option, c.value}, error);
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    if (!c.taken) {
      EXPECT_FALSE(o);
      EXPECT_EQ(error, std::string(c.option) +
                           " needs a whole number from 1 to 1000000000000, not '" + c.value + "'");
      continue;
    }
    ASSERT_TRUE(o) << error;
    // Each option must land in its own field, so the field to check is picked by the option's
    // name.
    EXPECT_EQ(std::string(c.option) == "--max-steps" ? o->maxSteps : o->maxRunSteps, c.taken);
  }
  std::string error;
  auto plain = ParseOptions({"--headless", "--script", "s.zs"}, error);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->maxRunSteps, 0);  // no bound unless asked: bot sessions run as long as they like
}

}  // namespace
}  // namespace zorb
