// The screenshot line of headless scripts: parsed without I/O, carried out by whatever writer
// the program gives the runner.
#include <gtest/gtest.h>

#include <cstdio>

#include "headless/ScriptRunner.h"

namespace zorb {
namespace {

TEST(ScreenshotLine, ParsesOneFileName) {
  struct Case {
    const char* text;
    const char* path;  // null: an error
    const char* error;
  };
  // Dots are judged by whole path component: "./a..b/..c/.png" passes because no part between
  // slashes is exactly "..", while "shots/.." is refused even though it climbs no higher than the
  // folder it started in.
  const Case cases[] = {
      {"screenshot shot.png", "shot.png", ""},
      {"  screenshot   shots/a-b.png  ", "shots/a-b.png", ""},
      {"screenshot ./a..b/..c/.png", "./a..b/..c/.png", ""},
      // Only the folder the program runs in and the folders below it.
      {"screenshot /tmp/a.png", nullptr,
       "screenshot needs a name in this folder or below it, without '/' at the start or '..', "
       "not '/tmp/a.png'"},
      {"screenshot ../a.png", nullptr,
       "screenshot needs a name in this folder or below it, without '/' at the start or '..', "
       "not '../a.png'"},
      {"screenshot a/../../b.png", nullptr,
       "screenshot needs a name in this folder or below it, without '/' at the start or '..', "
       "not 'a/../../b.png'"},
      {"screenshot shots/..", nullptr,
       "screenshot needs a name in this folder or below it, without '/' at the start or '..', "
       "not 'shots/..'"},
      {"screenshot", nullptr, "screenshot needs a file name"},
      {"screenshot a.png b.png", nullptr, "unexpected text after the file name"},
  };
  for (const Case& c : cases) {
    ScriptError error;
    auto script = ParseScript(c.text, error);
    if (c.path) {
      // A fatal check, since the lines below dereference script, which is empty when parsing
      // fails.
      ASSERT_TRUE(script) << c.text << ": " << error.message;
      ASSERT_EQ(script->lines.size(), 1u);
      EXPECT_EQ(script->lines[0].kind, ScriptLine::Kind::Screenshot);
      EXPECT_EQ(script->lines[0].path, c.path);
    } else {
      EXPECT_FALSE(script) << c.text;
      EXPECT_EQ(error.message, c.error) << c.text;
      EXPECT_EQ(error.lineNumber, 1);
    }
  }
}

TEST(ScreenshotLine, GivesTheWriterThePageAndStopsTheRunWhenItFails) {
  ScriptError error;
  auto script =
      ParseScript("screenshot one.png\nscreenshot two.png\nscreenshot three.png\n", error);
  ASSERT_TRUE(script);
  std::FILE* out = std::tmpfile();
  ScriptRunner runner(std::move(*script), out);
  Console con(runner);
  // Put on the page before Start, so that the writer can tell it was handed this console's page.
  con.PutCell(0, 'Z');
  std::vector<std::string> written;
  // The return value alone decides failure: why is filled in on both calls, yet "one.png" returns
  // true and the run goes on to "two.png", which returns false and stops it.
  runner.SetScreenshotWriter([&](const Console& c, const std::string& path, std::string& why) {
    EXPECT_EQ(c.GetCell(0), 'Z');
    written.push_back(path);
    why = "disk full";
    return path != "two.png";
  });
  runner.Start(con);
  // "three.png" is missing because the failed second line ends the script.
  EXPECT_EQ(written, (std::vector<std::string>{"one.png", "two.png"}));
  EXPECT_TRUE(con.Stopped());
  EXPECT_EQ(con.ExitStatus(), 2);
  std::fclose(out);
}

// With no writer set, a screenshot line parses as usual but fails when carried out, giving the
// same exit status 2 as a writer that returns false.
TEST(ScreenshotLine, WithoutAWriterTheRunStops) {
  ScriptError error;
  auto script = ParseScript("screenshot x.png\n", error);
  ASSERT_TRUE(script);
  std::FILE* out = std::tmpfile();
  ScriptRunner runner(std::move(*script), out);
  Console con(runner);
  runner.Start(con);
  EXPECT_EQ(con.ExitStatus(), 2);
  std::fclose(out);
}

}  // namespace
}  // namespace zorb
