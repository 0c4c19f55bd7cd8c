// The command line of a run in the terminal.
#include <gtest/gtest.h>

#include "app/Options.h"

namespace zorb {
namespace {

TEST(TerminalOptions, TerminalAndItsKeyLinger) {
  std::string error;
  // The linger is given in milliseconds and reaches the options as a plain number.
  auto o = ParseOptions({"--terminal", "--key-linger", "300"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->terminal);
  EXPECT_FALSE(o->headless);
  EXPECT_EQ(o->keyLingerMs, 300);

  o = ParseOptions({}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_FALSE(o->terminal);
  // Without the option the linger is 700 ms; an empty command line is valid.
  EXPECT_EQ(o->keyLingerMs, 700);
}

TEST(TerminalOptions, WrongUsesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // 0 and 10001 lie just outside the accepted range, and 5x shows that a number followed by other
  // characters is refused whole, not read as 5. The messages are compared in full, so a change of
  // wording in the parser has to be made here too.
  const Case cases[] = {
      {{"--terminal", "--key-linger"}, "--key-linger needs a value"},
      {{"--key-linger", "0"},
       "--key-linger needs a whole number of milliseconds from 1 to 10000, not '0'"},
      {{"--key-linger", "10001"},
       "--key-linger needs a whole number of milliseconds from 1 to 10000, not '10001'"},
      {{"--key-linger", "5x"},
       "--key-linger needs a whole number of milliseconds from 1 to 10000, not '5x'"},
      {{"--terminal", "--headless", "--script", "s.zs"},
       "--terminal and --headless exclude each other"},
      {{"--terminal", "--scores"}, "--scores needs a value"},
      {{"--scores", ""}, "--scores needs a file name"},
      {{"--scores", "t", "--no-scores"}, "--scores and --no-scores exclude each other"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a message left by the one before cannot match.
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace zorb
