// The program itself: its command line and exit statuses, a restart on the same database, and
// two board processes on one PostgreSQL database fed at once.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "board/BoardOptions.h"
#include "tests/board/BoardTestSupport.h"

namespace zorb::test {
namespace {

using json = nlohmann::json;

// Each case runs the real program as a child and expects one line on standard error and nothing on
// standard output. The statuses fall into groups: 2 for options that cannot be read, 3 for a
// database that cannot be opened, 1 for an address or site folder that cannot be used.
TEST(BoardProgram, RefusesABadCommandLineInWords) {
  TempDir dir;
  // SQLite does not look at a file's header until it first reads the file, so 4096 bytes of 'j'
  // get as far as being opened and are refused after that.
  WriteWhole(dir / "junk.sqlite", std::string(4096, 'j'));
  // The words are a fragment looked for anywhere in the message, so a case need not spell out the
  // whole line.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string words;
  } cases[] = {
      {{"--bogus"}, 2, "unknown option '--bogus' (--help lists them)"},
      {{"--db"}, 2, "--db needs a value"},
      {{"--db", ""}, 2, "--db needs a file name or a postgresql:// URL, not ''"},
      {{"--db", "a", "--db", "b"}, 2, "--db is given twice"},
      {{"--listen", "8438"}, 2, "--listen needs ADDRESS:PORT"},
      {{"--listen", "::1:80"}, 2, "--listen needs ADDRESS:PORT"},
      {{"--listen", "127.0.0.1:65536"},
       2,
       "the port of --listen needs a whole number from 0 to 65535"},
      {{"--per-client", "0"}, 2, "--per-client needs a whole number from 1 to 1000000, not '0'"},
      {{"--max-run-steps", "\x1b[2J"}, 2, "not '\\x1b[2J'"},
      {{"--db", dir / "junk.sqlite", "--listen", "127.0.0.1:0"}, 3, "file is not a database"},
      {{"--db", dir / "none/b.sqlite", "--listen", "127.0.0.1:0"}, 3, "cannot open"},
      {{"--db", "postgresql://zb:hidden-pw@/x?host=" + (dir / "none"), "--listen", "127.0.0.1:0"},
       3,
       "cannot connect to the PostgreSQL database"},
      {{"--db", dir / "b.sqlite", "--listen", "192.0.2.1:8438"},
       1,
       "cannot listen on 192.0.2.1:8438"},
      {{"--db", dir / "b.sqlite", "--site", dir / "missing", "--listen", "127.0.0.1:0"},
       1,
       "is not a folder"},
  };
  // Every case has to make the board end by itself: Run waits for the child without a time limit,
  // so a command line the board accepted would hang the test here.
  for (const Case& c : cases) {
    std::vector<std::string> argv = {ZORBLING_BOARD};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Ran r = test::Run(argv);
    EXPECT_EQ(r.status, c.status) << c.words << ": " << r.err;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(r.err.rfind("zorbling-board: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("hidden-pw"), std::string::npos) << r.err;
    // One newline exactly: the message is a single line, even when the value it quotes holds
    // control characters.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
  }
  Ran help = test::Run({ZORBLING_BOARD, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: zorbling-board [--db FILE | --db postgresql://...]"),
            std::string::npos);
  EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
}

// What a good command line sets: each value where the board takes it, the defaults otherwise.
TEST(BoardProgram, TakesEachOptionsValue) {
  struct Case {
    std::vector<std::string> args;
    std::string db, host;
    int port, perClient;
    std::int64_t maxRunSteps;
    std::size_t maxBytes;
    std::string site;
  } cases[] = {
      {{}, "", "127.0.0.1", 8438, 0, zorb::kDefaultVerifyBound, 8u << 20, ""},
      {{"--listen", "[::1]:0", "--db", "postgresql://zb@/x?host=/tmp"},
       "postgresql://zb@/x?host=/tmp",
       "::1",
       0,
       0,
       zorb::kDefaultVerifyBound,
       8u << 20,
       ""},
      {{"--listen", "0.0.0.0:65535", "--per-client", "30", "--max-run-steps", "1000000000000",
        "--max-bytes", "1", "--site", "s", "--db", "b.sqlite"},
       "b.sqlite",
       "0.0.0.0",
       65535,
       30,
       1'000'000'000'000,
       1,
       "s"},
  };
  // The parser is called in this process, so no board is started and no port or database is
  // touched. An empty result has to stop the test, as the lines after it dereference the options.
  for (const Case& c : cases) {
    std::string error;
    auto o = zorb::board::ParseBoardOptions(c.args, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->db, c.db);
    EXPECT_EQ(o->settings.host, c.host);
    EXPECT_EQ(o->settings.port, c.port);
    EXPECT_EQ(o->settings.perClient, c.perClient);
    EXPECT_EQ(o->settings.maxRunSteps, c.maxRunSteps);
    EXPECT_EQ(o->settings.maxBytes, c.maxBytes);
    EXPECT_EQ(o->settings.site, c.site);
    EXPECT_FALSE(o->help);
  }
  // The environment as it was, given back at the end.
  const char* home = std::getenv("HOME");
  // The text is copied because the pointer from getenv may not outlive the setenv and unsetenv
  // calls below; after them the pointer serves only to tell whether HOME was set at all.
  const std::string savedHome = home ? home : "";
  setenv("XDG_STATE_HOME", "/state", 1);
  EXPECT_EQ(zorb::board::DefaultDatabase(), "/state/zorbling/board.sqlite");
  unsetenv("XDG_STATE_HOME");
  setenv("HOME", "/home/p", 1);
  EXPECT_EQ(zorb::board::DefaultDatabase(), "/home/p/.local/state/zorbling/board.sqlite");
  unsetenv("HOME");
  EXPECT_EQ(zorb::board::DefaultDatabase(), "");
  // The child inherits this process's environment, in which both variables are unset by now, so it
  // has no folder to derive a default database from.
  Ran r = test::Run({ZORBLING_BOARD});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(
      r.err,
      "zorbling-board: neither XDG_STATE_HOME nor HOME is set: name the database with --db\n");
  if (home) setenv("HOME", savedHome.c_str(), 1);
}

// The first board takes a free port and the second is told to use that same one. Each has a
// database file of its own, so the address is all they compete for.
TEST(BoardProgram, TellsABusyAddress) {
  TempDir dir;
  BoardProcess first;
  std::string why;
  ASSERT_TRUE(first.Start({"--db", dir / "a.sqlite"}, why)) << why;
  const std::string taken = "127.0.0.1:" + std::to_string(first.Port());
  Ran r = test::Run({ZORBLING_BOARD, "--db", dir / "b.sqlite", "--listen", taken});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot listen on " + taken + ": Address already in use"), std::string::npos)
      << r.err;
}

// Sends one recording and returns the HTTP status with the parsed answer. Status 0 with a null
// body means no answer came at all; an answer that is not JSON gives a discarded value instead of
// an exception. Each call makes its own client, so threads may call this at the same time.
std::pair<int, json> Post(int port, const std::string& body) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(60, 0);
  c.set_tcp_nodelay(true);
  auto r = c.Post("/api/games", body, "text/plain");
  if (!r) return {0, nullptr};
  return {r->status, json::parse(r->body, nullptr, false)};
}

// Gives null JSON when no answer came, so a caller comparing two tables should also check the size
// of one: two failed reads would compare equal.
json Scores(int port, const std::string& table) {
  httplib::Client c("127.0.0.1", port);
  auto r = c.Get(("/api/scores?limit=1000&table=" + table).c_str());
  return r ? json::parse(r->body, nullptr, false) : json();
}

// The default database, a stop by each quitting signal, and a restart that keeps every entry.
TEST(BoardProgram, KeepsEveryEntryAcrossARestart) {
  TempDir dir;
  // Set here for the children to inherit: each board in the loop is started without --db and so
  // comes to the same default file. The test makes no folder below the temporary one.
  setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  const std::string two = Record(kTwoGames);
  json before;
  // SIGTERM has to come first: its round stores the recording and notes the table that the two
  // later rounds compare with. Sending the same bytes again then answers 200 instead of 201.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    BoardProcess board;
    std::string why;
    ASSERT_TRUE(board.Start({}, why)) << why;
    EXPECT_NE(board.Errors().find("(SQLite " + (dir / "state/zorbling/board.sqlite") + ")"),
              std::string::npos)
        << board.Errors();
    if (sig == SIGTERM) {
      EXPECT_EQ(Post(board.Port(), two).first, 201);
      before = Scores(board.Port(), "players");
    } else {
      EXPECT_EQ(Scores(board.Port(), "players"), before);
      EXPECT_EQ(Post(board.Port(), two).first, 200);
    }
    // Status 0 shows that the board caught the signal and ended in order; a board killed by
    // SIGTERM (15) would give 128 + 15 = 143.
    EXPECT_EQ(board.Stop(sig), 0) << strsignal(sig);
  }
  // The recording holds two games, but the one on a chosen seed goes to the bots' table, which
  // leaves one for the players.
  EXPECT_EQ(before["scores"].size(), 1u);
}

// Two boards on one PostgreSQL database, eight clients sending to both at once, each recording
// several times over and to either board: each recording is one entry, both boards list the
// same tables, and a restarted board still has them.
TEST(BoardProgram, TwoBoardsShareOnePostgresDatabase) {
  // Declared before the boards so that it is destroyed after them: the server stops once no board
  // is using it.
  PgServer server;
  std::string why;
  if (!server.Start(why)) GTEST_SKIP() << "no PostgreSQL server could be started: " << why;
  BoardProcess a, b;
  ASSERT_TRUE(a.Start({"--db", server.Url()}, why)) << why;
  ASSERT_TRUE(b.Start({"--db", server.Url()}, why)) << why;
  EXPECT_NE(a.Errors().find("(PostgreSQL)"), std::string::npos) << a.Errors();
  const std::string one = Record(kOneGame);
  // 8 clients sending 12 each make 96 requests for 24 different recordings, so 24 should be
  // created and the other 72 repeated.
  constexpr int kRecordings = 24, kClients = 8, kEach = 12;
  std::atomic<int> created{0}, repeated{0}, other{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    // The client's number is captured by value because the loop goes on changing it while the
    // thread runs; the rest is captured by reference and outlives the joins.
    clients.emplace_back([&, c] {
      for (int k = 0; k < kEach; ++k) {
        const int port = (c + k) % 2 ? a.Port() : b.Port();
        auto [status, body] =
            Post(port, one + "# copy " + std::to_string((c * 5 + k) % kRecordings) + "\n");
        (status == 201 ? created : status == 200 ? repeated : other)++;
      }
    });
  }
  for (auto& t : clients) t.join();
  // Works out by the clients' own formula which copies were sent: client 0 sends 0 to 11, client 1
  // sends 5 to 16, and client 3 sends 15 to 23 and then 0 to 2.
  std::set<int> sent;
  for (int c = 0; c < kClients; ++c)
    for (int k = 0; k < kEach; ++k) sent.insert((c * 5 + k) % kRecordings);
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(created.load(), static_cast<int>(sent.size()));
  const json listed = Scores(a.Port(), "players");
  EXPECT_EQ(listed["scores"].size(), sent.size());
  EXPECT_EQ(Scores(b.Port(), "players"), listed);
  EXPECT_EQ(a.Stop(), 0);
  BoardProcess again;
  // The other board is still running on the database while this one opens it.
  ASSERT_TRUE(again.Start({"--db", server.Url()}, why)) << why;
  EXPECT_EQ(Scores(again.Port(), "players"), listed);
}

// The database going away and coming back: a restart of the server between two requests goes
// unnoticed (the connection found broken is made again); while it is away every request is
// answered 503 in words; and nothing taken before is lost.
TEST(BoardProgram, OutlivesItsDatabaseGoingAway) {
  PgServer server;
  std::string why;
  if (!server.Start(why)) GTEST_SKIP() << "no PostgreSQL server could be started: " << why;
  BoardProcess board;
  ASSERT_TRUE(board.Start({"--db", server.Url()}, why)) << why;
  EXPECT_EQ(Post(board.Port(), Record(kOneGame)).first, 201);
  // The stop breaks the connection the board holds. The server comes back on the same socket
  // folder, so the URL the board was given still leads to it.
  server.Halt();
  ASSERT_TRUE(server.Resume(why)) << why;
  const std::string two = Record(kTwoGames);
  EXPECT_EQ(Post(board.Port(), two).first, 201);
  server.Halt();
  // The added line makes the bytes differ from the first recording, so this is a new entry to
  // store and not a repeat.
  auto [status, body] = Post(board.Port(), Record(kOneGame) + "# another\n");
  EXPECT_EQ(status, 503);
  EXPECT_NE(body.value("error", "").find("the board's database cannot be used now: "),
            std::string::npos)
      << body;
  httplib::Client c("127.0.0.1", board.Port());
  auto scores = c.Get("/api/scores");
  // A 503 is still a result; this fails only when the board gave no answer.
  ASSERT_TRUE(scores);
  EXPECT_EQ(scores->status, 503);
  ASSERT_TRUE(server.Resume(why)) << why;
  // The first recording gave one player's game and the second a player's and a bot's, hence 2 and
  // 1; the one answered 503 left nothing behind. The same board process answers, without a
  // restart.
  EXPECT_EQ(Scores(board.Port(), "players")["scores"].size(), 2u);
  EXPECT_EQ(Scores(board.Port(), "bots")["scores"].size(), 1u);
  EXPECT_EQ(board.Stop(), 0) << board.Errors();
}

}  // namespace
}  // namespace zorb::test
