// The high-score table's file: what each kind of file on the disk gives, two programs adding at
// once, a writer killed at any moment, and headless runs that leave the disk alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/SafeFile.h"
#include "app/ScoreFile.h"
#include "frontend/HighScoreText.h"
#include "game/Game.h"
#include "tests/MemoryFile.h"

namespace zorb {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct ScoreFileTest : ::testing::Test {
  std::string dir;
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "zorbling-scores-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
};

std::vector<std::string> ScoresOf(const HighScoreTable& t) {
  std::vector<std::string> v;
  for (int i = 1; i <= 10; ++i) v.push_back(t[i].ScoreText);
  return v;
}

HighScoreTable Played() {
  HighScoreTable t = StartingHighScores();
  InsertHighScore(t, {"OLD", ScoreTextOf(4000)});
  InsertHighScore(t, {"MID", ScoreTextOf(2000)});
  return t;
}

TEST_F(ScoreFileTest, EachKindOfFileGivesItsWarningAndItsTable) {
  const std::string good = HighScoreText(Played());
  struct Case {
    const char* name;
    // Puts the file (and its folder) in place; returns the table's path.
    std::function<std::string(const std::string& dir)> make;
    std::string warning;  // {P} stands for the table's path
    bool fromFile;        // the table is the file's; else the starting table
    bool putAside;        // the file is kept as P.bad
    bool saved;           // the new entry reaches the file
  };
  auto file = [](std::string bytes) {
    return [bytes](const std::string& d) {
      Spit(d + "/high-scores", bytes);
      return d + "/high-scores";
    };
  };
  std::string junk;
  for (int i = 0; i < 300; ++i) junk += static_cast<char>(i * 7);
  const Case cases[] = {
      {"a table", file(good), "", true, false, true},
      {"missing, folder too",
       [](const std::string& d) { return d + "/state/zorbling/high-scores"; }, "", false, false,
       true},
      {"empty", file(""),
       "zorbling: the high-score table {P} cannot be used (the file is empty); it is kept as "
       "{P}.bad and play starts from a fresh table\n",
       false, true, true},
      {"truncated", file(good.substr(0, 50)),
       "zorbling: the high-score table {P} cannot be used (line 3: the line does not end); it "
       "is kept as {P}.bad and play starts from a fresh table\n",
       false, true, true},
      {"wrong version", file("zorbling high scores 2\n" + good.substr(good.find('\n') + 1)),
       "zorbling: the high-score table {P} is a table of version 2, which this program does not "
       "know; it is left as it is; the high scores of this run are kept in memory only\n",
       false, false, false},
      {"malformed higher version", file("zorbling high scores 1.1\n" + std::string(2000, '9')),
       "zorbling: the high-score table {P} is a table of version 1.1, which this program does "
       "not know; it is left as it is; the high scores of this run are kept in memory only\n",
       false, false, false},
      {"overlong line", file("zorbling high scores 1\n" + std::string(200, '9') + "\n"),
       "zorbling: the high-score table {P} cannot be used (line 2: the line is too long); it is "
       "kept as {P}.bad and play starts from a fresh table\n",
       false, true, true},
      {"binary junk", file(junk),
       "zorbling: the high-score table {P} cannot be used (line 1: not a high-score table); it "
       "is kept as {P}.bad and play starts from a fresh table\n",
       false, true, true},
      // A regular file whose every read fails, even for the superuser, reached through a link:
      // nothing shows it is a table, so it stays as it is.
      {"unreadable",
       [](const std::string& d) {
         fs::create_symlink("/proc/self/mem", d + "/high-scores");
         return d + "/high-scores";
       },
       "zorbling: the high-score table {P} is a link to /proc/self/mem, which is not a "
       "high-score table (Input/output error); it is left as it is; the high scores of this run "
       "are kept in memory only\n",
       false, false, false},
      // A file where the folder should be: nothing can be made in it, whoever asks.
      {"unwritable folder",
       [](const std::string& d) {
         Spit(d + "/state", "");
         return d + "/state/high-scores";
       },
       "zorbling: cannot save the high scores in {P} ({D}/state is not a folder); they are kept "
       "in memory for this run\n",
       false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string d = dir + "/" + std::to_string(&c - cases);
    fs::create_directory(d);
    const std::string path = c.make(d);
    const std::string before = fs::is_symlink(path) ? "" : Slurp(path);
    auto expand = [&](std::string s) {
      for (std::size_t at; (at = s.find("{P}")) != std::string::npos;) s.replace(at, 3, path);
      for (std::size_t at; (at = s.find("{D}")) != std::string::npos;) s.replace(at, 3, d);
      return s;
    };

    test::MemoryFile warnings;  // the warning lines
    ScoreFile store(path);
    store.SetWarnings(warnings.File());
    HighScoreTable loaded = store.Load();
    EXPECT_EQ(ScoresOf(loaded), ScoresOf(c.fromFile ? Played() : StartingHighScores()));
    EXPECT_EQ(fs::exists(path + ".bad") || fs::is_symlink(path + ".bad"), c.putAside);
    if (c.putAside && !fs::is_symlink(path + ".bad")) {
      EXPECT_EQ(Slurp(path + ".bad"), before);
    }

    // Two entries, so that a problem met when writing is told only once.
    store.Add({"NEW", ScoreTextOf(3000)});
    HighScoreTable now = store.Add({"TOP", ScoreTextOf(9000)});
    EXPECT_EQ(warnings.Text(), expand(c.warning));
    EXPECT_EQ(now[1].Initials, "TOP");
    EXPECT_EQ(now[c.fromFile ? 3 : 2].Initials, "NEW");

    HighScoreParse onDisk = ParseHighScoreText(Slurp(path));
    if (c.saved) {
      ASSERT_EQ(onDisk.result, HighScoreParse::kOk) << onDisk.why;
      EXPECT_EQ(ScoresOf(onDisk.table), ScoresOf(now));
      EXPECT_EQ(onDisk.table[1].Initials, "TOP");
    } else if (!before.empty()) {
      EXPECT_EQ(Slurp(path), before);  // refused, not overwritten
    }
  }
}

// Adds count entries of the given scores in a process of its own, once released.
pid_t AddInAChild(const std::string& path, int releaseFd, std::vector<int> scores) {
  pid_t pid = fork();
  if (pid == 0) {
    char go;
    if (read(releaseFd, &go, 1) != 1) _exit(2);
    ScoreFile store(path);
    store.Load();
    for (int s : scores) store.Add({"kid", ScoreTextOf(static_cast<float>(s))});
    _exit(0);
  }
  return pid;
}

TEST_F(ScoreFileTest, TwoProgramsAddingAtOnceKeepEveryEntry) {
  const std::string path = dir + "/zorbling/high-scores";
  for (int round = 0; round < 5; ++round) {
    fs::remove(path);
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    // Both programs start from the starting table and add five entries each, interleaved in
    // score, so that every entry of one lands between entries of the other.
    pid_t a = AddInAChild(path, release[0], {110, 130, 150, 170, 190});
    pid_t b = AddInAChild(path, release[0], {120, 140, 160, 180, 200});
    ASSERT_EQ(write(release[1], "go", 2), 2);
    close(release[0]);
    close(release[1]);
    for (pid_t p : {a, b}) {
      int status = 0;
      ASSERT_EQ(waitpid(p, &status, 0), p);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HighScoreParse t = ParseHighScoreText(Slurp(path));
    ASSERT_EQ(t.result, HighScoreParse::kOk) << t.why;
    std::vector<std::string> expected;
    for (int s = 200; s >= 110; s -= 10) expected.push_back(ScoreTextOf(static_cast<float>(s)));
    EXPECT_EQ(ScoresOf(t.table), expected) << "round " << round;
  }
}

TEST_F(ScoreFileTest, WritersByALinkAndByTheRealNameShareOneLock) {
  const std::string real = dir + "/real/high-scores";
  const std::string link = dir + "/high-scores-link";
  fs::create_directory(dir + "/real");
  fs::create_symlink(real, link);
  std::mt19937 random(28);
  for (int round = 0; round < 3; ++round) {
    fs::remove(real);
    // Eighty scores shuffled over eight writers, half of them reaching the table by the link:
    // the ten highest must all be there at the end, whoever wrote them.
    std::vector<int> scores(80);
    for (int i = 0; i < 80; ++i) scores[i] = 1000 + 10 * i;
    std::shuffle(scores.begin(), scores.end(), random);
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < 8; ++w) {
      std::vector<int> mine(scores.begin() + w * 10, scores.begin() + w * 10 + 10);
      writers.push_back(AddInAChild(w % 2 ? link : real, release[0], mine));
    }
    ASSERT_EQ(write(release[1], "gogogogo", 8), 8);
    close(release[0]);
    close(release[1]);
    for (pid_t p : writers) {
      int status = 0;
      ASSERT_EQ(waitpid(p, &status, 0), p);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    HighScoreParse t = ParseHighScoreText(Slurp(real));
    ASSERT_EQ(t.result, HighScoreParse::kOk) << t.why;
    std::vector<std::string> expected;
    for (int s = 1790; s >= 1700; s -= 10) expected.push_back(ScoreTextOf(static_cast<float>(s)));
    EXPECT_EQ(ScoresOf(t.table), expected) << "round " << round;
    EXPECT_FALSE(fs::exists(link + ".lock"));
  }
}

// Through a link, the file it leads to is the table only when it begins as one: anything else
// (here a stand-in for a system file) is left where it is, with nothing made beside it, and the
// scores stay in memory; a broken table is moved aside beside itself as ever.
TEST_F(ScoreFileTest, ThroughALinkAFileThatIsNoTableIsLeftAlone) {
  struct Case {
    const char* name;
    std::string bytes;  // what the link leads to
    bool putAside;      // else left alone
  };
  const std::string good = HighScoreText(Played());
  const Case cases[] = {
      {"a system file", "root:x:0:0:root:/root:/bin/bash\n", false},
      {"an empty file", "", false},
      {"a broken table", good.substr(0, 60), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string d = dir + "/" + std::to_string(&c - cases);
    fs::create_directories(d + "/etc");
    const std::string target = d + "/etc/passwd", link = d + "/high-scores";
    Spit(target, c.bytes);
    fs::create_symlink(target, link);
    test::MemoryFile warnings;
    ScoreFile store(link);
    store.SetWarnings(warnings.File());
    EXPECT_EQ(ScoresOf(store.Load()), ScoresOf(StartingHighScores()));
    HighScoreTable now = store.Add({"NEW", ScoreTextOf(3000)});
    // A link that comes to lead to such a file while the table is in use is left alone too.
    ScoreFile later(link);
    test::MemoryFile laterWarnings;
    later.SetWarnings(laterWarnings.File());
    if (!c.putAside) {
      EXPECT_EQ(later.Add({"LAT", ScoreTextOf(2000)})[1].Initials, "LAT");
      EXPECT_NE(laterWarnings.Text().find("which is not a high-score table"), std::string::npos)
          << laterWarnings.Text();
    }
    EXPECT_EQ(now[1].Initials, "NEW");
    EXPECT_TRUE(fs::is_symlink(link));
    std::vector<std::string> inEtc;
    for (const auto& e : fs::directory_iterator(d + "/etc")) inEtc.push_back(e.path().filename());
    std::sort(inEtc.begin(), inEtc.end());
    if (c.putAside) {
      EXPECT_EQ(Slurp(target + ".bad"), c.bytes);
      EXPECT_EQ(ParseHighScoreText(Slurp(target)).table[1].Initials, "NEW");
    } else {
      EXPECT_EQ(inEtc, std::vector<std::string>{"passwd"});
      EXPECT_EQ(Slurp(target), c.bytes);
      EXPECT_EQ(warnings.Text(), "zorbling: the high-score table " + link + " is a link to " +
                                     target + ", which is not a high-score table (" +
                                     ParseHighScoreText(c.bytes).why +
                                     "); it is left as it is; the high scores of this run are "
                                     "kept in memory only\n");
    }
  }
}

// Each link's target is read from the link's own folder, however many links and folders lie
// between the name given and the table: the table itself is read and written, its lock goes
// beside it, and every link stays a link.
TEST_F(ScoreFileTest, AChainOfRelativeLinksAcrossFoldersReachesTheTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name -> target, in order
    std::string table;                                       // where the chain ends
  };
  const Case cases[] = {
      {"one link into a sibling folder", {{"a/high-scores", "../b/table"}}, "b/table"},
      {"a second link read from the first one's target folder",
       {{"a/high-scores", "../b/next"}, {"b/next", "../c/d/table"}},
       "c/d/table"},
      {"down into a folder, then up two",
       {{"a/high-scores", "e/next"}, {"a/e/next", "../../c/table"}},
       "c/table"},
      {"three links, the last into the first one's folder",
       {{"a/high-scores", "../b/one"}, {"b/one", "../c/two"}, {"c/two", "../a/table"}},
       "a/table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string d = dir + "/" + std::to_string(&c - cases) + "/";
    for (const char* folder : {"a/e", "b", "c/d"}) fs::create_directories(d + folder);
    for (const auto& [name, target] : c.links) fs::create_symlink(target, d + name);
    Spit(d + c.table, HighScoreText(Played()));

    ScoreFile store(d + "a/high-scores");
    EXPECT_EQ(ScoresOf(store.Load()), ScoresOf(Played()));
    store.Add({"NEW", ScoreTextOf(3000)});
    HighScoreParse onDisk = ParseHighScoreText(Slurp(d + c.table));
    ASSERT_EQ(onDisk.result, HighScoreParse::kOk) << onDisk.why;
    EXPECT_EQ(onDisk.table[2].Initials, "NEW");
    EXPECT_TRUE(fs::exists(d + c.table + ".lock"));
    for (const auto& [name, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(d + name)) << name;
      EXPECT_EQ(fs::read_symlink(d + name), target) << name;
      EXPECT_FALSE(fs::exists(d + name + ".lock")) << name;
    }
  }
}

// A bad table is moved to the first backup name that nothing holds: a link there, even one
// that leads nowhere, holds its name and stays as it is.
TEST_F(ScoreFileTest, ABackupNameHeldByALinkIsPassedOver) {
  for (bool dangling : {true, false}) {
    SCOPED_TRACE(dangling ? "a link that leads nowhere" : "a link to a file");
    const std::string d = dir + "/" + (dangling ? "dangling" : "file");
    fs::create_directory(d);
    const std::string path = d + "/high-scores";
    Spit(path, "junk");
    if (!dangling) Spit(d + "/kept", "someone's file");
    fs::create_symlink(dangling ? "nowhere" : "kept", path + ".bad");

    test::MemoryFile warnings;
    ScoreFile store(path);
    store.SetWarnings(warnings.File());
    store.Load();
    EXPECT_TRUE(fs::is_symlink(path + ".bad"));
    EXPECT_EQ(fs::read_symlink(path + ".bad"), dangling ? "nowhere" : "kept");
    EXPECT_EQ(Slurp(path + ".bad.1"), "junk");
    EXPECT_NE(warnings.Text().find("it is kept as " + path + ".bad.1 "), std::string::npos)
        << warnings.Text();
    if (!dangling) {
      EXPECT_EQ(Slurp(d + "/kept"), "someone's file");
    }
  }
}

TEST_F(ScoreFileTest, EveryBadTableIsKeptUpToTheBound) {
  const std::string path = dir + "/high-scores";
  for (int n = 0; n < ScoreFile::kBackupsKept; ++n) {
    Spit(path, "junk " + std::to_string(n));
    test::MemoryFile warnings;
    ScoreFile store(path);
    store.SetWarnings(warnings.File());
    store.Load();
    std::string aside = path + ".bad" + (n ? "." + std::to_string(n) : "");
    EXPECT_NE(warnings.Text().find("it is kept as " + aside + " "), std::string::npos)
        << warnings.Text();
    store.Add({"NEW", ScoreTextOf(100)});
  }
  for (int n = 0; n < ScoreFile::kBackupsKept; ++n)
    EXPECT_EQ(Slurp(path + ".bad" + (n ? "." + std::to_string(n) : "")),
              "junk " + std::to_string(n));
  // With every backup taken the bad table stays where it is, and the run keeps its scores in
  // memory.
  Spit(path, "junk once more");
  test::MemoryFile warnings;
  ScoreFile store(path);
  store.SetWarnings(warnings.File());
  store.Load();
  store.Add({"NEW", ScoreTextOf(100)});
  EXPECT_EQ(Slurp(path), "junk once more");
  EXPECT_NE(warnings.Text().find("10 earlier backups are kept beside it already"),
            std::string::npos)
      << warnings.Text();
}

TEST_F(ScoreFileTest, ASaveRemovesTheStaleTemporaryFilesOfItsTableOnly) {
  const std::string path = dir + "/high-scores";
  // What a writer killed before its rename leaves: the whole table, or nothing yet.
  const std::string table = HighScoreText(Played());
  auto make = [&](const std::string& name, bool old, const std::string& bytes) {
    Spit(dir + "/" + name, bytes);
    if (!old) return;
    timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 120, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/" + name).c_str(), times, 0), 0);
  };
  make(".high-scores.Ab3xYz", true, table);   // stale: goes
  make(".high-scores.e0Rt7q", true, "");      // stale, killed before its write: goes
  make(".high-scores.Qw9rTy", false, table);  // a minute has not passed: stays
  make(".high-scores.bad", true, table);      // not a temporary name: stays
  make(".high-scores.Ab3xY", true, table);    // too short: stays
  make(".high-scores.Ab-xYz", true, table);   // not mkstemp's letters: stays
  make(".other-table.Ab3xYz", true, table);   // another table's: stays
  make("high-scores.bad", true, table);       // a backup: stays
  // Named as a temporary, but holding what no writer of the table writes: the player's own.
  make(".high-scores.backup", true, "my scores of last year\n");
  make(".high-scores.Half00", true, table.substr(0, 40));
  ScoreFile store(path);
  store.Load();
  store.Add({"NEW", ScoreTextOf(100)});
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{
                ".high-scores.Ab-xYz", ".high-scores.Ab3xY", ".high-scores.Half00",
                ".high-scores.Qw9rTy", ".high-scores.backup", ".high-scores.bad",
                ".other-table.Ab3xYz", "high-scores", "high-scores.bad", "high-scores.lock"}));
  EXPECT_EQ(Slurp(dir + "/.high-scores.backup"), "my scores of last year\n");
}

TEST_F(ScoreFileTest, WarningsEscapeTheFileName) {
  const std::string folder = dir + "/a\x1b]0;owned\x07\nb";
  fs::create_directory(folder);
  const std::string path = folder + "/high-scores";
  Spit(path, "junk");
  test::MemoryFile warnings;
  ScoreFile store(path);
  store.SetWarnings(warnings.File());
  store.Load();
  std::string text = warnings.Text();
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("a\\x1b]0;owned\\x07\\x0ab/high-scores"), std::string::npos) << text;
}

TEST_F(ScoreFileTest, TheLongestNamesAreSavedWithTheirLockAndBackupBeside) {
  // 255 bytes, the most a name can have: the temporary file, the lock and the backup must all
  // find names that fit.
  const std::string path = dir + "/" + std::string(255, 'h');
  Spit(path, "junk");
  test::MemoryFile warnings;
  ScoreFile store(path);
  store.SetWarnings(warnings.File());
  store.Load();
  HighScoreTable now = store.Add({"NEW", ScoreTextOf(100)});
  EXPECT_EQ(now[1].Initials, "NEW");
  HighScoreParse t = ParseHighScoreText(Slurp(path));
  ASSERT_EQ(t.result, HighScoreParse::kOk) << t.why << warnings.Text();
  EXPECT_EQ(t.table[1].Initials, "NEW");
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    ++files;
    EXPECT_LE(e.path().filename().string().size(), 255u);
  }
  EXPECT_EQ(files, 3);  // the table, its lock, its backup
  // Two long names that start alike keep side files of their own.
  EXPECT_NE(SideName(dir + "/" + std::string(254, 'h') + "a", ".lock"),
            SideName(dir + "/" + std::string(254, 'h') + "b", ".lock"));
  EXPECT_EQ(SideName(dir + "/short", ".lock"), dir + "/short.lock");
}

TEST_F(ScoreFileTest, AWriterKilledAtAnyMomentLeavesAWholeTable) {
  const std::string path = dir + "/zorbling/high-scores";
  std::mt19937 random(17);
  std::vector<int> reported;  // scores whose Add returned, as the writer said
  int next = 1;
  for (int round = 0; round < 60; ++round) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(report[0]);
      ScoreFile store(path);
      store.Load();
      for (int s = next;; ++s) {
        store.Add({"die", ScoreTextOf(static_cast<float>(s))});
        if (write(report[1], &s, sizeof s) != sizeof s) _exit(2);
      }
    }
    close(report[1]);
    // Once the writer has made its first entry of the round, it is killed at a random moment
    // of the ones that follow.
    int first = 0;
    ASSERT_EQ(read(report[0], &first, sizeof first), static_cast<ssize_t>(sizeof first));
    reported.push_back(first);
    usleep(std::uniform_int_distribution<int>(0, 3000)(random));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    for (int s; read(report[0], &s, sizeof s) == sizeof s;) reported.push_back(s);
    close(report[0]);

    HighScoreParse t = ParseHighScoreText(Slurp(path));
    ASSERT_EQ(t.result, HighScoreParse::kOk) << "round " << round << ": " << t.why;
    // Scores only grow, so the table holds the ten latest: every one known to be written, and
    // at most the one being written when the kill came besides. Known to be written are the
    // last score reported and the highest the file held after the round before (its writer
    // may have been killed before it could say so).
    int highest = std::stoi(t.table[1].ScoreText);
    int known = std::max(next - 1, reported.empty() ? 0 : reported.back());
    EXPECT_TRUE(highest == known || highest == known + 1) << highest << " after " << known;
    for (int i = 1; i <= 10; ++i) {
      int want = highest - (i - 1);
      if (want < 1) want = 0;
      EXPECT_EQ(t.table[i].ScoreText, ScoreTextOf(static_cast<float>(want))) << i;
    }
    next = highest + 1;
  }
}

// --- The program ---

TEST(ChosenScoreFile, TheUsualPlaceOnlyForPlayThatIsNeitherRecordedNorReplayed) {
  auto with = [](std::function<void(Options&)> set) {
    Options o;
    set(o);
    return o;
  };
  struct Case {
    const char* name;
    Options options;
    const char* xdg;   // XDG_STATE_HOME, or null for unset
    const char* home;  // HOME, or null for unset
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {"window", {}, "/st", "/h", "/st/zorbling/high-scores"},
      {"terminal", with([](Options& o) { o.terminal = true; }), nullptr, "/h",
       "/h/.local/state/zorbling/high-scores"},
      {"relative XDG_STATE_HOME", {}, "st", "/h", "/h/.local/state/zorbling/high-scores"},
      {"no home at all", {}, nullptr, nullptr, ""},
      {"--no-scores", with([](Options& o) { o.noScores = true; }), "/st", "/h", std::nullopt},
      {"headless", with([](Options& o) { o.headless = true; }), "/st", "/h", std::nullopt},
      {"headless --scores", with([](Options& o) {
         o.headless = true;
         o.scores = "t";
       }),
       "/st", "/h", "t"},
      {"--record", with([](Options& o) { o.record = "r.zs"; }), "/st", "/h", std::nullopt},
      {"--replay", with([](Options& o) { o.replay = "r.zs"; }), "/st", "/h", std::nullopt},
      {"--replay --scores", with([](Options& o) {
         o.replay = "r.zs";
         o.scores = "t";
       }),
       "/st", "/h", "t"},
  };
  auto set = [](const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  };
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_STATE_HOME");
  std::string savedHome = home ? home : "", savedXdg = xdg ? xdg : "";
  for (const Case& c : cases) {
    set("XDG_STATE_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(ChosenScoreFile(c.options), c.chosen) << c.name;
  }
  set("HOME", home ? savedHome.c_str() : nullptr);
  set("XDG_STATE_HOME", xdg ? savedXdg.c_str() : nullptr);
}

struct Outcome {
  int status = -1;
  std::string out;
};

Outcome Headless(const std::vector<std::string>& args, const std::string& home) {
  std::string outPath = home + ".out";
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> argv{const_cast<char*>(ZORBLING_PROGRAM), const_cast<char*>("--headless")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(ZORBLING_PROGRAM, argv.data());
    _exit(127);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  Outcome r;
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  r.out = Slurp(outPath);
  fs::remove(outPath);
  return r;
}

TEST_F(ScoreFileTest, AHeadlessRunTouchesNoFileUnlessToldWhichOne) {
  // A game that ends with a score for the table, whose initials are then entered.
  const std::string script = std::string(ZORBLING_SCRIPTS) + "/game-over.zs";
  const std::string home = dir + "/home";
  fs::create_directory(home);
  Outcome plain = Headless({"--script", script}, home);
  ASSERT_EQ(plain.status, 0) << plain.out;
  EXPECT_TRUE(fs::is_empty(home));

  const std::string table = home + "/kept/high-scores";
  Outcome kept = Headless({"--scores", table, "--script", script}, home);
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(kept.out, plain.out);  // a missing table is the starting one
  HighScoreParse t = ParseHighScoreText(Slurp(table));
  ASSERT_EQ(t.result, HighScoreParse::kOk) << t.why;
  EXPECT_NE(t.table[1].ScoreText, " 0000000");
  EXPECT_EQ(t.table[1].Initials, "   ");
}

}  // namespace
}  // namespace zorb
