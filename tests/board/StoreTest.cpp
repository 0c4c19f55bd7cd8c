// The storage interface's contract, the same tests on SQLite and on a real PostgreSQL server
// started by the test: what is added is found, best first by table, byte for byte; the same
// recording twice is one; a reopened store keeps everything; many writers at once on two stores
// of one database lose and double nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <set>
#include <thread>

#include "board/PostgresStore.h"
#include "board/SqliteStore.h"
#include "board/Store.h"
#include "tests/board/BoardTestSupport.h"

namespace zorb::board {
namespace {

VerifiedGame Game(std::int64_t score, bool seeded = false, std::string initials = "ABC") {
  VerifiedGame g;
  g.score = score;
  g.initials = std::move(initials);
  g.passes = score * 3 + 1;
  g.wave = static_cast<int>(score % 7) + 1;
  g.sound = score % 2 == 0;
  g.continuousFire = score % 3 == 0;
  g.seeded = seeded;
  return g;
}

// One database of each kind, and the stores opened on it (as many board processes would).
class Database {
 public:
  virtual ~Database() = default;
  virtual std::unique_ptr<Store> Open() = 0;
};

class SqliteDatabase : public Database {
 public:
  std::unique_ptr<Store> Open() override {
    return std::make_unique<SqliteStore>(dir_ / "board.sqlite");
  }

 private:
  test::TempDir dir_;
};

class PostgresDatabase : public Database {
 public:
  bool Start(std::string& why) { return server_.Start(why); }
  std::unique_ptr<Store> Open() override { return std::make_unique<PostgresStore>(server_.Url()); }
  const test::PgServer& Server() const { return server_; }

 private:
  test::PgServer server_;
};

class StoreContract : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "SQLite") {
      db_ = std::make_unique<SqliteDatabase>();
    } else {
      auto pg = std::make_unique<PostgresDatabase>();
      std::string why;
      if (!pg->Start(why)) GTEST_SKIP() << "no PostgreSQL server could be started: " << why;
      db_ = std::move(pg);
    }
    store_ = db_->Open();
  }
  std::unique_ptr<Database> db_;
  std::unique_ptr<Store> store_;
};

void ExpectSame(const Entry& e, const VerifiedGame& g, const std::string& submitted) {
  EXPECT_EQ(e.score, g.score);
  EXPECT_EQ(e.initials, g.initials);
  EXPECT_EQ(e.passes, g.passes);
  EXPECT_EQ(e.wave, g.wave);
  EXPECT_EQ(e.sound, g.sound);
  EXPECT_EQ(e.continuousFire, g.continuousFire);
  EXPECT_EQ(e.table, TableOf(g));
  EXPECT_EQ(e.submitted, submitted);
}

TEST_P(StoreContract, AddsFindsAndTakesARecordingOnce) {
  const std::vector<VerifiedGame> games = {Game(120), Game(4500, true)};
  EXPECT_FALSE(store_->Find("d1"));
  Added first = store_->Add("d1", "recording one", games, "2027-01-03T10:00:00Z");
  EXPECT_TRUE(first.added);
  ASSERT_EQ(first.entries.size(), 2u);
  EXPECT_LT(first.entries[0].id, first.entries[1].id);
  for (std::size_t i = 0; i < 2; ++i)
    ExpectSame(first.entries[i], games[i], "2027-01-03T10:00:00Z");

  auto found = store_->Find("d1");
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ((*found)[i].id, first.entries[i].id);
    ExpectSame((*found)[i], games[i], "2027-01-03T10:00:00Z");
  }
  // The same digest again is the entries already there, whatever else comes with it.
  Added again = store_->Add("d1", "other bytes", {Game(999999)}, "2027-01-03T11:00:00Z");
  EXPECT_FALSE(again.added);
  ASSERT_EQ(again.entries.size(), 2u);
  EXPECT_EQ(again.entries[0].id, first.entries[0].id);
  EXPECT_EQ(again.entries[1].id, first.entries[1].id);
  EXPECT_EQ(store_->Recording(first.entries[0].id), "recording one");
  EXPECT_EQ(store_->Best(Table::Players, 100).size(), 1u);
  EXPECT_EQ(store_->Best(Table::Bots, 100).size(), 1u);
}

TEST_P(StoreContract, ListsBestFirstByTable) {
  // Scores, each its own recording, in the order sent; ties go to the earlier entry.
  const std::vector<std::pair<std::int64_t, bool>> sent = {
      {300, false}, {900, true}, {300, false}, {50, false}, {1200, false}, {900, true}, {7, true}};
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    Added a = store_->Add("d" + std::to_string(i), "r", {Game(sent[i].first, sent[i].second)},
                          "2027-01-03T10:00:0" + std::to_string(i) + "Z");
    ids.push_back(a.entries.at(0).id);
  }
  auto players = store_->Best(Table::Players, 100);
  std::vector<std::int64_t> got;
  for (const Entry& e : players) got.push_back(e.id);
  EXPECT_EQ(got, (std::vector<std::int64_t>{ids[4], ids[0], ids[2], ids[3]}));
  got.clear();
  for (const Entry& e : store_->Best(Table::Bots, 2)) got.push_back(e.id);
  EXPECT_EQ(got, (std::vector<std::int64_t>{ids[1], ids[5]}));
  EXPECT_EQ(players[0].submitted, "2027-01-03T10:00:04Z");
}

// What comes from outside goes in as data: quotes, SQL, bytes that are not text.
TEST_P(StoreContract, KeepsEveryByteAsSent) {
  std::string body = "clock 1\n# '); DROP TABLE games; --\n";
  for (int b = 0; b < 256; ++b) body += static_cast<char>(b);
  const std::string initials = "'\";\xE2\x8C\x82";  // a quote, a double quote, ';' and U+2302
  Added a = store_->Add("'; DELETE FROM recordings; --", body, {Game(5, false, initials), Game(6)},
                        "2027-01-03T10:00:00Z");
  ASSERT_TRUE(a.added);
  EXPECT_EQ(store_->Recording(a.entries[0].id), body);
  EXPECT_EQ(store_->Recording(a.entries[1].id), body);
  EXPECT_FALSE(store_->Recording(a.entries[1].id + 1000));
  EXPECT_FALSE(store_->Recording(-1));
  auto found = store_->Find("'; DELETE FROM recordings; --");
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)[0].initials, initials);
  EXPECT_EQ(store_->Best(Table::Players, 10).size(), 2u);
}

TEST_P(StoreContract, AReopenedStoreKeepsEverything) {
  std::vector<Entry> before;
  for (int i = 0; i < 5; ++i) store_->Add("d" + std::to_string(i), "r", {Game(i * 10)}, "t");
  before = store_->Best(Table::Players, 100);
  store_.reset();
  store_ = db_->Open();
  auto after = store_->Best(Table::Players, 100);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].id, before[i].id);
    EXPECT_EQ(after[i].score, before[i].score);
  }
  EXPECT_TRUE(store_->Add("d9", "r", {Game(1)}, "t").added);
  EXPECT_FALSE(store_->Add("d0", "r", {Game(1)}, "t").added);
}

// Sixteen writers on two stores of one database (two board processes) send 120 recordings,
// each of them several times over: each is stored once, with all its games, and exactly one
// writer is told it added it.
TEST_P(StoreContract, ManyWritersLoseNothingAndDoubleNothing) {
  std::unique_ptr<Store> second = db_->Open();
  constexpr int kRecordings = 120, kWriters = 16;
  std::atomic<int> added{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    Store& store = w % 2 ? *second : *store_;
    writers.emplace_back([&store, &added, w] {
      // Each writer sends a third of the recordings, overlapping its neighbours'.
      for (int k = 0; k < kRecordings / 3; ++k) {
        int r = (w * kRecordings / kWriters + k) % kRecordings;
        try {
          Added a = store.Add("digest" + std::to_string(r), "body" + std::to_string(r),
                              {Game(r), Game(r + 1000, true)}, "t");
          if (a.added) ++added;
          EXPECT_EQ(a.entries.size(), 2u);
        } catch (const StoreError& e) {
          ADD_FAILURE() << "recording " << r << ": " << e.what();
        }
      }
    });
  }
  for (auto& t : writers) t.join();
  std::set<int> sent;
  for (int w = 0; w < kWriters; ++w)
    for (int k = 0; k < kRecordings / 3; ++k)
      sent.insert((w * kRecordings / kWriters + k) % kRecordings);
  EXPECT_EQ(added.load(), static_cast<int>(sent.size()));
  auto players = store_->Best(Table::Players, 1000);
  auto bots = second->Best(Table::Bots, 1000);
  EXPECT_EQ(players.size(), sent.size());
  EXPECT_EQ(bots.size(), sent.size());
  std::set<std::int64_t> scores;
  for (const Entry& e : players) scores.insert(e.score);
  EXPECT_EQ(scores.size(), sent.size());
  for (int r : sent)
    EXPECT_EQ(store_->Recording(store_->Find("digest" + std::to_string(r))->at(0).id),
              "body" + std::to_string(r));
}

INSTANTIATE_TEST_SUITE_P(Board, StoreContract, testing::Values("SQLite", "PostgreSQL"),
                         [](const testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param);
                         });

// A database that cannot be used is told in words, and a PostgreSQL password never is.
TEST(BoardStoreOpening, SaysWhyADatabaseCannotBeUsed) {
  test::TempDir dir;
  test::WriteWhole(dir / "junk.sqlite", std::string(4096, 'x'));
  struct Case {
    std::string db, words;
  } cases[] = {
      {dir / "no/such/folder/board.sqlite", "cannot open"},
      {dir / "junk.sqlite", "file is not a database"},
      {dir.Path().string(), "cannot open"},
  };
  for (const Case& c : cases) {
    try {
      OpenStore(c.db);
      ADD_FAILURE() << c.db << " opened";
    } catch (const StoreError& e) {
      EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << c.db << ": " << e.what();
    }
  }
  try {
    OpenStore("postgresql://zb:s3cret-word@/postgres?host=" + (dir / "nothing"));
    ADD_FAILURE() << "a server where there is none";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot connect to the PostgreSQL database"),
              std::string::npos)
        << e.what();
    EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
  }
}

// A board of a later version is not touched.
TEST(BoardStoreOpening, RefusesALaterVersionsBoard) {
  test::TempDir dir;
  { SqliteStore s(dir / "b.sqlite"); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "b.sqlite").c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  try {
    SqliteStore s(dir / "b.sqlite");
    ADD_FAILURE() << "opened";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("version 2"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace zorb::board
