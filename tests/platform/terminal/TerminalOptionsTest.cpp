// The command line of a run in the terminal.
#include <gtest/gtest.h>

#include "app/Options.h"

namespace zorb {
namespace {

TEST(TerminalOptions, Terminal) {
  std::string error;
  auto o = ParseOptions({"--terminal", "--speed", "50"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->terminal);
  EXPECT_FALSE(o->headless);
  EXPECT_EQ(o->speed, 50);

  o = ParseOptions({}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_FALSE(o->terminal);
}

TEST(TerminalOptions, WrongUsesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--terminal", "--speed"}, "--speed needs a value"},
      // The repeats of a held key are timed as they come; no linger is set by hand.
      {{"--terminal", "--key-linger", "300"}, "unknown option '--key-linger'"},
      {{"--terminal", "--headless", "--script", "s.zs"},
       "--terminal and --headless exclude each other"},
      {{"--terminal", "--scores"}, "--scores needs a value"},
      {{"--scores", ""}, "--scores needs a file name, not ''"},
      {{"--scores", "t", "--no-scores"}, "--scores and --no-scores exclude each other"},
      // The window's options mean nothing in a terminal.
      {{"--terminal", "--scale", "2"}, "--terminal goes without --scale, which is the window's"},
      {{"--terminal", "--no-vsync"}, "--terminal goes without --no-vsync, which is the window's"},
      {{"--replay", "r.zs", "--terminal", "--renderer", "cpu"},
       "--terminal goes without --renderer, which is the window's"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace zorb
