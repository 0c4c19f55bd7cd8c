// The file in which the window's place is remembered: what it reads back, what it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/WindowFile.h"

namespace zorb {
namespace {

namespace fs = std::filesystem;

// Tests that hold the window file's format and its file handling to fixed results, this text
// serving both as the expected output and as input to the parser. The first tests work on strings
// alone; the later ones run reads and writes against a folder of their own under the test temp
// directory. Each failure is checked together with its reason string, so a refusal for the wrong
// cause fails too.
const char* kGood = "zorbling window 1\nx 120\ny -70\nwidth 1280\nheight 960\nfullscreen 1\n";

TEST(WindowFile, APlaceIsWrittenAsTextAndReadBack) {
  WindowPlace place{120, -70, 1280, 960, true};
  EXPECT_EQ(WindowPlaceText(place), kGood);
  std::string why;
  auto back = ParseWindowPlace(kGood, why);
  // An assertion rather than an expectation, because the next check dereferences the result and
  // must not run when parsing gave nothing.
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(*back, place);
  // The other value of the flag, and zero as a coordinate, which the first place does not cover.
  WindowPlace windowed{0, 0, 640, 480, false};
  back = ParseWindowPlace(WindowPlaceText(windowed), why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(*back, windowed);
}

// The cases pin a strict form: the fields in one order, one space before each number, bare
// newlines, and nothing after the last line. Swapping x and y, for example, is reported as a
// missing x line, since x is looked for first.
TEST(WindowFile, TextThatIsNotAPlaceIsRefusedWithItsReason) {
  struct Case {
    // A std::string, so that a case can carry a NUL byte. The last case passes its length, 61,
    // because construction from the bare literal would stop at the NUL after "x 1".
    std::string text;
    const char* why;
  };
  const Case cases[] = {
      {"", "it does not begin with 'zorbling window 1'"},
      {"zorbling window 2\nx 1\ny 1\nwidth 640\nheight 480\nfullscreen 0\n",
       "it does not begin with 'zorbling window 1'"},
      {"zorbling window 1\n", "no line 'x N' where it should be"},
      {"zorbling window 1\nx 1\ny 1\nwidth 640\nheight 480\n",
       "no line 'fullscreen N' where it should be"},
      {"zorbling window 1\ny 1\nx 1\nwidth 640\nheight 480\nfullscreen 0\n",
       "no line 'x N' where it should be"},
      {"zorbling window 1\nx 1.5\ny 1\nwidth 640\nheight 480\nfullscreen 0\n",
       "x needs a whole number from -1000000 to 1000000"},
      {"zorbling window 1\nx 1\ny 1\nwidth 0\nheight 480\nfullscreen 0\n",
       "width needs a whole number from 1 to 100000"},
      {"zorbling window 1\nx 1\ny 1\nwidth 640\nheight 99999999999\nfullscreen 0\n",
       "height needs a whole number from 1 to 100000"},
      {"zorbling window 1\nx 1\ny 1\nwidth 640\nheight 480\nfullscreen 2\n",
       "fullscreen needs a whole number from 0 to 1"},
      {"zorbling window 1\nx  1\ny 1\nwidth 640\nheight 480\nfullscreen 0\n",
       "x needs a whole number from -1000000 to 1000000"},
      {"zorbling window 1\r\nx 1\r\ny 1\r\nwidth 640\r\nheight 480\r\nfullscreen 0\r\n",
       "it does not begin with 'zorbling window 1'"},
      {"zorbling window 1\nx 1\ny 1\nwidth 640\nheight 480\nfullscreen 0\nmore\n",
       "it goes on after its last line"},
      {std::string("zorbling window 1\nx 1\0\ny 1\nwidth 640\nheight 480\nfullscreen 0\n", 61),
       "x needs a whole number from -1000000 to 1000000"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a reason left by the one before cannot satisfy the check.
    std::string why;
    EXPECT_FALSE(ParseWindowPlace(c.text, why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

TEST(WindowFile, TheFileIsReadWrittenInItsFolderAndRefusedWhenItIsNoPlaceFile) {
  // The process id keeps test processes running side by side out of each other's files.
  fs::path dir = fs::path(::testing::TempDir()) / ("zorbling-window-" + std::to_string(getpid()));
  fs::remove_all(dir);
  std::string path = (dir / "state" / "zorbling" / "window").string();
  WindowPlace place;
  std::string why;
  // Neither the file nor its parent folders exist yet, which is told apart from a file that is
  // there but unusable.
  EXPECT_EQ(ReadWindowFile(path, place, why), WindowFileRead::kMissing);
  // Written with the folders it needs; read back.
  WindowPlace saved{300, 200, 800, 600, false};
  ASSERT_TRUE(WriteWindowFile(path, saved, why)) << why;
  ASSERT_EQ(ReadWindowFile(path, place, why), WindowFileRead::kOk) << why;
  EXPECT_EQ(place, saved);
  // The mask drops bits such as set-group-ID and sticky, leaving the nine access bits: exactly
  // 0700, nothing for group or others.
  EXPECT_EQ(fs::status(dir / "state" / "zorbling").permissions() & fs::perms::all,
            fs::perms::owner_all);
  // A file that is not a place, a folder, a file too large.
  std::ofstream(path) << "garbage\n";
  EXPECT_EQ(ReadWindowFile(path, place, why), WindowFileRead::kBad);
  EXPECT_EQ(why, "it does not begin with 'zorbling window 1'");
  // The temporary stream closes at the end of the statement, so all 5000 bytes are on disk before
  // the read. The reason is the size and not the bad first line, although both apply.
  std::ofstream(path) << std::string(5000, 'x');
  EXPECT_EQ(ReadWindowFile(path, place, why), WindowFileRead::kBad);
  EXPECT_EQ(why, "it is larger than such a file can be");
  std::string folder = (dir / "folder").string();
  fs::create_directories(folder);
  EXPECT_EQ(ReadWindowFile(folder, place, why), WindowFileRead::kBad);
  EXPECT_EQ(why, "not a regular file");
  // A write that cannot be made leaves the file as it was.
  fs::remove(path);
  // The oversized file had to be removed first, since a write does not replace what is not a
  // window file.
  ASSERT_TRUE(WriteWindowFile(path, saved, why)) << why;
  // Here path is a regular file, so it cannot serve as the parent folder of another.
  EXPECT_FALSE(WriteWindowFile(path + "/under-a-file", saved, why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(WriteWindowFile(folder, saved, why));
  ASSERT_EQ(ReadWindowFile(path, place, why), WindowFileRead::kOk) << why;
  EXPECT_EQ(place, saved);
  fs::remove_all(dir);
}

// Only a window file, or nothing, is ever replaced by one: a file of anything else and a link to
// anywhere (here, to a file that stands for a system file) stay as they are, and the read says
// why the place cannot be used.
TEST(WindowFile, WhatIsNotAWindowFileIsNeverOverwritten) {
  fs::path dir = fs::path(::testing::TempDir()) / ("zorbling-notours-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "zorbling");
  fs::create_directories(dir / "elsewhere");
  const std::string path = (dir / "zorbling" / "window").string();
  const std::string system = (dir / "elsewhere" / "passwd").string();
  const std::string missing = (dir / "elsewhere" / "new").string();
  // Follows links, and gives an empty string when the file cannot be opened.
  auto slurp = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  struct Case {
    const char* what;
    // Sets up what stands at path. It runs inside the loop, after the leftovers of the previous
    // case are removed.
    std::function<void()> make;
    const char* why;
  };
  const Case cases[] = {
      {"a file of something else", [&] { std::ofstream(path) << "root:x:0:0\n"; },
       "it does not begin with 'zorbling window 1'"},
      {"a window file cut short", [&] { std::ofstream(path) << "zorbling window 1\nx 1\n"; },
       "no line 'y N' where it should be"},
      {"a link to a system file", [&] { fs::create_symlink(system, path); },
       "it is a symbolic link"},
      {"a link to a window file",
       [&] {
         std::ofstream(missing) << kGood;
         fs::create_symlink(missing, path);
       },
       "it is a symbolic link"},
      {"a link to a missing file", [&] { fs::create_symlink(missing, path); },
       "it is a symbolic link"},
      {"a link to itself", [&] { fs::create_symlink("window", path); }, "it is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(system) << "root:x:0:0\n";
    // The case with a link to a window file creates this one; left in place, it would give the
    // next case's link a target.
    fs::remove(missing);
    // Removes a link itself and not its target, and does nothing when path is absent. Creating a
    // symlink throws if the name is taken.
    fs::remove(path);
    c.make();
    const bool link = fs::is_symlink(path);
    // A link is compared by its target text, as reading through it would show another file, or
    // nothing for the link to itself.
    const std::string before = link ? fs::read_symlink(path).string() : slurp(path);
    const std::string pointedAt = slurp(missing);
    WindowPlace place;
    std::string why;
    // Even a link to a valid window file is refused, and a dangling link counts as bad, not as
    // missing.
    EXPECT_EQ(ReadWindowFile(path, place, why), WindowFileRead::kBad);
    EXPECT_EQ(why, c.why);
    EXPECT_FALSE(WriteWindowFile(path, WindowPlace{1, 2, 640, 480, false}, why));
    // The write gives the read's reason with an ending of its own, such as "it is a symbolic link,
    // and it is left as it is".
    EXPECT_EQ(why, std::string(c.why) + ", and it is left as it is");
    EXPECT_EQ(fs::is_symlink(path), link);
    EXPECT_EQ(link ? fs::read_symlink(path).string() : slurp(path), before);
    EXPECT_EQ(slurp(system), "root:x:0:0\n");
    EXPECT_EQ(slurp(missing), pointedAt);
    // A write that followed the dangling link would create this file, even if an empty one, which
    // comparing contents alone would not show.
    EXPECT_EQ(fs::exists(missing), !pointedAt.empty());
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zorb
