/*
 * Keeps recordings and their games in one SQLite file, through one writing connection and a pool
 * of reading ones. The constructor opens the writer first, puts the file in WAL mode, makes or
 * checks the tables and only then opens the readers. Add holds a mutex and works on the writer
 * inside a transaction that starts over while the file is busy; Find, Best and Recording each
 * borrow a reader for the length of the call. SQLite's failures become StoreError, the busy ones a
 * subtype that the retry loop catches.
 */
#include "board/SqliteStore.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>
#include <utility>

#include "console/TextEscapes.h"

namespace zorb::board {

namespace {

// How long a statement waits for another process's writer before it reports the file busy,
// and how often a whole transaction is tried again after that.
constexpr int kBusyMilliseconds = 10'000;
constexpr int kBusyRetries = 5;
// The version of the tables this program makes, kept in the file's user_version.
constexpr int kSchemaVersion = 1;

// INTEGER PRIMARY KEY makes id the rowid, which is why Add can take a new game's id from
// sqlite3_last_insert_rowid. The index holds a board's games in the order Best asks for.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS recordings (
  id INTEGER PRIMARY KEY,
  digest TEXT NOT NULL UNIQUE,
  body BLOB NOT NULL,
  submitted TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS games (
  id INTEGER PRIMARY KEY,
  recording INTEGER NOT NULL REFERENCES recordings (id),
  ordinal INTEGER NOT NULL,
  score INTEGER NOT NULL,
  initials TEXT NOT NULL,
  passes INTEGER NOT NULL,
  wave INTEGER NOT NULL,
  sound INTEGER NOT NULL,
  continuous_fire INTEGER NOT NULL,
  board TEXT NOT NULL CHECK (board IN ('players', 'bots')),
  UNIQUE (recording, ordinal)
);
CREATE INDEX IF NOT EXISTS games_best ON games (board, score DESC, id);
)";

// The file is busy: another process holds the write lock past the busy timeout.
struct Busy : StoreError {
  using StoreError::StoreError;
};

// Reads the error of the last call on db, so it must come before another call on that connection
// replaces it.
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  int code = sqlite3_errcode(db);
  std::string message = what + ": " + sqlite3_errmsg(db);
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) throw Busy(message);
  throw StoreError(message);
}

// One prepared statement, finalized when it goes.
class Statement {
 public:
  // A failed prepare leaves stmt_ null, so there is nothing to finalize although the destructor
  // does not run after a throw here.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail(db, "SQLite");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, std::int64_t v) {
    Check(sqlite3_bind_int64(stmt_, i, v));
    return *this;
  }
  Statement& Bind(int i, const std::string& v) {
    // SQLite takes its own copy, so a temporary such as the table name in Add may be bound.
    Check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& BindBlob(int i, const std::string& v) {
    // The bytes are not copied: v must stay alive and unchanged while the statement can still run.
    // In Add it is the caller's recording, which outlives the statement.
    Check(sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC));
    return *this;
  }
  // A statement that has been stepped refuses new bindings until it is reset, so Add calls this
  // before each game.
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // True while there is a row.
  bool Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(db_, "SQLite");
  }
  std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::string Text(int col) const {
    // Read as a blob with its length, so that zero bytes inside a recording's body survive. NULL
    // or an empty blob gives a null pointer, which becomes an empty string.
    const void* p = sqlite3_column_blob(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : "";
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) Fail(db_, "SQLite");
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db, "SQLite");
}

// Column numbers follow the order of kEntryColumns; a change there must be made here too.
Entry EntryOf(const Statement& s) {
  Entry e;
  e.id = s.Int(0);
  e.score = s.Int(1);
  e.initials = s.Text(2);
  e.passes = s.Int(3);
  e.wave = static_cast<int>(s.Int(4));
  e.sound = s.Int(5) != 0;
  e.continuousFire = s.Int(6) != 0;
  e.table = TableNamed(s.Text(7)).value_or(Table::Players);
  e.submitted = s.Text(8);
  return e;
}

std::optional<std::vector<Entry>> FindIn(sqlite3* db, const std::string& digest) {
  Statement s(db, (std::string("SELECT ") + kEntryColumns +
                   " FROM recordings r JOIN games g ON g.recording = r.id WHERE r.digest = ?1 "
                   "ORDER BY g.ordinal")
                      .c_str());
  s.Bind(1, digest);
  std::vector<Entry> entries;
  while (s.Step()) entries.push_back(EntryOf(s));
  // The join gives one row per game, so a digest without games counts as not found.
  if (entries.empty()) return std::nullopt;
  return entries;
}

// Runs work as one write transaction, again while another process keeps the file busy.
template <typename Work>
auto Transaction(sqlite3* db, Work work) {
  for (int attempt = 1;; ++attempt) {
    try {
      // Takes the write lock before work reads anything, so that a transaction never has to turn
      // from reader into writer halfway.
      Exec(db, "BEGIN IMMEDIATE");
      try {
        // Work may run several times, so it must build its result afresh on each call, as Add does
        // with its local added.
        auto result = work();
        Exec(db, "COMMIT");
        return result;
      } catch (...) {
        // Called directly and not through Exec, so that a failing rollback cannot replace the
        // error being passed on.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
    } catch (const Busy&) {
      // The first try counts: five tries in all, with pauses of 50, 100, 150 and 200 ms between
      // them, and the fifth failure goes to the caller as a StoreError.
      if (attempt == kBusyRetries) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
    }
  }
}

}  // namespace

// A reader connection, given back to the pool when it goes.
class SqliteStore::Reader {
 public:
  explicit Reader(SqliteStore& store) : store_(store), db_(store.TakeReader()) {}
  ~Reader() { store_.GiveBack(db_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  sqlite3* Db() const { return db_; }

 private:
  SqliteStore& store_;
  sqlite3* db_;
};

sqlite3* SqliteStore::Open() {
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(path_.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    throw StoreError("cannot open " + Printable(path_) + ": " + why);
  }
  sqlite3_busy_timeout(db, kBusyMilliseconds);
  // Keeps error codes to their primary values, which Fail compares with SQLITE_BUSY and
  // SQLITE_LOCKED.
  sqlite3_extended_result_codes(db, 0);
  // all_ owns every open connection; writer_ and idle_ only point to them.
  all_.push_back(db);
  return db;
}

SqliteStore::SqliteStore(const std::string& path, int readers) : path_(path) {
  try {
    writer_ = Open();
    // WAL: readers go on while one writer writes; NORMAL: a commit is safe from a crash or a
    // kill of the program (only a power loss can take the last commits back).
    {
      Statement mode(writer_, "PRAGMA journal_mode = WAL");
      if (!mode.Step() || mode.Text(0) != "wal")
        throw StoreError(Printable(path_) + ": SQLite cannot keep this file in WAL mode");
    }
    Exec(writer_, "PRAGMA synchronous = NORMAL");
    // This setting belongs to the connection, not the file, and SQLite ignores it inside a
    // transaction, so it comes before the one below.
    Exec(writer_, "PRAGMA foreign_keys = ON");
    // Of two processes starting on a new file, one makes the tables; the other waits for the lock
    // and then reads version 1 instead of 0.
    int version = Transaction(writer_, [this] {
      Statement v(writer_, "PRAGMA user_version");
      v.Step();
      int found = static_cast<int>(v.Int(0));
      if (found == 0) {
        Exec(writer_, kSchema);
        Exec(writer_, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        found = kSchemaVersion;
      }
      return found;
    });
    if (version != kSchemaVersion)
      throw StoreError(Printable(path_) + " holds a board of version " + std::to_string(version) +
                       ", which this program does not know (it knows version " +
                       std::to_string(kSchemaVersion) + ")");
    for (int i = 0; i < readers; ++i) idle_.push_back(Open());
  } catch (const StoreError& e) {
    // The destructor does not run when the constructor throws, so the connections are closed here.
    for (sqlite3* db : all_) sqlite3_close(db);
    all_.clear();
    // SQLite's own words for a file that is not its own.
    throw StoreError(std::string(e.what()).find(Printable(path_)) == std::string::npos
                         ? Printable(path_) + ": " + e.what()
                         : e.what());
  }
}

SqliteStore::~SqliteStore() {
  for (sqlite3* db : all_) sqlite3_close(db);
}

sqlite3* SqliteStore::TakeReader() {
  std::unique_lock lock(pool_);
  // Waits without a time limit: with 8 readers lent out, a ninth read goes on when one comes back.
  returned_.wait(lock, [this] { return !idle_.empty(); });
  sqlite3* db = idle_.back();
  idle_.pop_back();
  return db;
}

void SqliteStore::GiveBack(sqlite3* db) {
  {
    std::lock_guard lock(pool_);
    idle_.push_back(db);
  }
  returned_.notify_one();
}

std::optional<std::vector<Entry>> SqliteStore::Find(const std::string& digest) {
  Reader r(*this);
  return FindIn(r.Db(), digest);
}

Added SqliteStore::Add(const std::string& digest, const std::string& recording,
                       const std::vector<VerifiedGame>& games, const std::string& submitted) {
  // Besides keeping writers apart, this guards the change count and last rowid, which belong to
  // the connection and which another thread's insert would overwrite.
  std::lock_guard lock(writing_);
  return Transaction(writer_, [&] {
    Added added;
    Statement put(writer_,
                  "INSERT INTO recordings (digest, body, submitted) VALUES (?1, ?2, ?3) "
                  "ON CONFLICT (digest) DO NOTHING");
    put.Bind(1, digest).BindBlob(2, recording).Bind(3, submitted).Step();
    // No row changed means the digest was there already, so the stored entries are returned and
    // added stays false.
    if (sqlite3_changes(writer_) == 0) {
      added.entries = FindIn(writer_, digest).value_or(std::vector<Entry>{});
      return added;
    }
    // Kept now, because each game inserted below changes the last rowid.
    const std::int64_t rec = sqlite3_last_insert_rowid(writer_);
    Statement game(writer_,
                   "INSERT INTO games (recording, ordinal, score, initials, passes, wave, sound, "
                   "continuous_fire, board) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    std::int64_t ordinal = 0;
    for (const VerifiedGame& g : games) {
      game.Reset();
      game.Bind(1, rec).Bind(2, ++ordinal).Bind(3, g.score).Bind(4, g.initials);
      game.Bind(5, g.passes).Bind(6, g.wave).Bind(7, g.sound ? 1 : 0);
      game.Bind(8, g.continuousFire ? 1 : 0).Bind(9, std::string(TableName(TableOf(g))));
      game.Step();
      added.entries.push_back(EntryOf(g, sqlite3_last_insert_rowid(writer_), submitted));
    }
    added.added = true;
    return added;
  });
}

std::vector<Entry> SqliteStore::Best(Table table, int limit) {
  Reader r(*this);
  // Declared after r, so the statement is finalized before its connection returns to the pool.
  Statement s(r.Db(), (std::string("SELECT ") + kEntryColumns +
                       " FROM games g JOIN recordings r ON r.id = g.recording WHERE g.board = ?1 "
                       "ORDER BY g.score DESC, g.id LIMIT ?2")
                          .c_str());
  s.Bind(1, std::string(TableName(table))).Bind(2, limit);
  std::vector<Entry> entries;
  while (s.Step()) entries.push_back(EntryOf(s));
  return entries;
}

std::optional<std::string> SqliteStore::Recording(std::int64_t entryId) {
  Reader r(*this);
  Statement s(r.Db(),
              "SELECT r.body FROM games g JOIN recordings r ON r.id = g.recording WHERE g.id = ?1");
  s.Bind(1, entryId);
  if (!s.Step()) return std::nullopt;
  return s.Text(0);
}

}  // namespace zorb::board
