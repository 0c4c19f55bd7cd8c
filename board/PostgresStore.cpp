#include "board/PostgresStore.h"

#include <pqxx/pqxx>
#include <utility>

#include "console/TextEscapes.h"

namespace zorb::board {

namespace {

// The version of the tables this program makes, in the board_schema table.
constexpr int kSchemaVersion = 1;
// The key of the advisory lock under which a board process makes the tables, so that two
// processes starting at once on an empty database do not both make them.
constexpr std::int64_t kSchemaLock = 0x7a6f72626c696e67;  // "zorbling"

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS board_schema (version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS recordings (
  id BIGSERIAL PRIMARY KEY,
  digest TEXT NOT NULL UNIQUE,
  body BYTEA NOT NULL,
  submitted TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS games (
  id BIGSERIAL PRIMARY KEY,
  recording BIGINT NOT NULL REFERENCES recordings (id),
  ordinal INTEGER NOT NULL,
  score BIGINT NOT NULL,
  initials TEXT NOT NULL,
  passes BIGINT NOT NULL,
  wave INTEGER NOT NULL,
  sound BOOLEAN NOT NULL,
  continuous_fire BOOLEAN NOT NULL,
  board TEXT NOT NULL CHECK (board IN ('players', 'bots')),
  UNIQUE (recording, ordinal)
);
CREATE INDEX IF NOT EXISTS games_best ON games (board, score DESC, id);
)";

Entry EntryOf(const pqxx::row& row) {
  Entry e;
  e.id = row[0].as<std::int64_t>();
  e.score = row[1].as<std::int64_t>();
  e.initials = row[2].as<std::string>();
  e.passes = row[3].as<std::int64_t>();
  e.wave = row[4].as<int>();
  e.sound = row[5].as<bool>();
  e.continuousFire = row[6].as<bool>();
  e.table = TableNamed(row[7].as<std::string>()).value_or(Table::Players);
  e.submitted = row[8].as<std::string>();
  return e;
}

std::optional<std::vector<Entry>> FindIn(pqxx::transaction_base& t, const std::string& digest) {
  pqxx::result r = t.exec_params(std::string("SELECT ") + kEntryColumns +
                                     " FROM recordings r JOIN games g ON g.recording = r.id "
                                     "WHERE r.digest = $1 ORDER BY g.ordinal",
                                 digest);
  if (r.empty()) return std::nullopt;
  std::vector<Entry> entries;
  for (const auto& row : r) entries.push_back(EntryOf(row));
  return entries;
}

// The library's words (libpq's name the server and the user, never the password) after what,
// their lines made one.
std::string OneLine(const std::string& what, const std::exception& e) {
  std::string why;
  for (char c : std::string(e.what())) {
    if (c == '\n' || c == '\t') {
      if (!why.empty() && why.back() != ' ') why += ' ';
    } else {
      why += c;
    }
  }
  while (!why.empty() && why.back() == ' ') why.pop_back();
  return what + Printable(why);
}

}  // namespace

// A connection of the pool for one request. One that broke is not given back, so that the
// next request connects afresh.
class PostgresStore::Lease {
 public:
  explicit Lease(PostgresStore& store) : store_(store) {
    std::unique_lock lock(store.pool_);
    store.returned_.wait(lock, [&] { return !store.idle_.empty() || store.free_ > 0; });
    if (!store.idle_.empty()) {
      conn_ = std::move(store.idle_.back());
      store.idle_.pop_back();
    } else {
      --store.free_;
    }
  }
  ~Lease() { Return(); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  pqxx::connection& operator*() { return *conn_; }

  // Runs work in a transaction, turning the library's failures into the store's. A connection
  // found broken (the server restarted since it was made) is made again and the work tried
  // once more: every piece of work is safe to repeat (adding is by the unique digest), and a
  // broken connection is not a commit in doubt, which the library reports apart.
  template <typename Work>
  auto Run(Work work) {
    for (int attempt = 1;; ++attempt) {
      try {
        if (!conn_) conn_ = store_.Connect();
        pqxx::work t(*conn_);
        auto result = work(t);
        t.commit();
        return result;
      } catch (const pqxx::broken_connection& e) {
        conn_.reset();
        if (attempt == 2) throw StoreError(OneLine("PostgreSQL: the connection broke: ", e));
      } catch (const pqxx::failure& e) {
        throw StoreError(OneLine("PostgreSQL: ", e));
      }
    }
  }

 private:
  void Return() {
    {
      std::lock_guard lock(store_.pool_);
      if (conn_ && conn_->is_open())
        store_.idle_.push_back(std::move(conn_));
      else
        ++store_.free_;
    }
    store_.returned_.notify_one();
  }
  PostgresStore& store_;
  std::unique_ptr<pqxx::connection> conn_;
};

std::unique_ptr<pqxx::connection> PostgresStore::Connect() {
  try {
    return std::make_unique<pqxx::connection>(url_);
  } catch (const std::exception& e) {
    throw StoreError(OneLine("cannot connect to the PostgreSQL database: ", e));
  }
}

PostgresStore::PostgresStore(const std::string& url, int connections)
    : url_(url), free_(connections) {
  Lease lease(*this);
  int version = lease.Run([](pqxx::work& t) {
    t.exec_params("SELECT pg_advisory_xact_lock($1)", kSchemaLock);
    t.exec(kSchema);
    pqxx::result v = t.exec("SELECT version FROM board_schema");
    if (v.empty()) {
      t.exec_params("INSERT INTO board_schema (version) VALUES ($1)", kSchemaVersion);
      return kSchemaVersion;
    }
    return v[0][0].as<int>();
  });
  if (version != kSchemaVersion)
    throw StoreError("the PostgreSQL database holds a board of version " + std::to_string(version) +
                     ", which this program does not know (it knows version " +
                     std::to_string(kSchemaVersion) + ")");
}

PostgresStore::~PostgresStore() = default;

std::optional<std::vector<Entry>> PostgresStore::Find(const std::string& digest) {
  Lease lease(*this);
  return lease.Run([&](pqxx::work& t) { return FindIn(t, digest); });
}

Added PostgresStore::Add(const std::string& digest, const std::string& recording,
                         const std::vector<VerifiedGame>& games, const std::string& submitted) {
  Lease lease(*this);
  return lease.Run([&](pqxx::work& t) {
    Added added;
    // Of two processes sending the same recording at once, the second waits here for the
    // first to commit and then inserts nothing; READ COMMITTED then lets it read the first's.
    pqxx::result put = t.exec_params(
        "INSERT INTO recordings (digest, body, submitted) VALUES ($1, $2, $3) "
        "ON CONFLICT (digest) DO NOTHING RETURNING id",
        digest, pqxx::binarystring(recording), submitted);
    if (put.empty()) {
      added.entries = FindIn(t, digest).value_or(std::vector<Entry>{});
      return added;
    }
    const std::int64_t rec = put[0][0].as<std::int64_t>();
    int ordinal = 0;
    for (const VerifiedGame& g : games) {
      pqxx::result id = t.exec_params(
          "INSERT INTO games (recording, ordinal, score, initials, passes, wave, sound, "
          "continuous_fire, board) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) RETURNING id",
          rec, ++ordinal, g.score, g.initials, g.passes, g.wave, g.sound, g.continuousFire,
          std::string(TableName(TableOf(g))));
      added.entries.push_back(EntryOf(g, id[0][0].as<std::int64_t>(), submitted));
    }
    added.added = true;
    return added;
  });
}

std::vector<Entry> PostgresStore::Best(Table table, int limit) {
  Lease lease(*this);
  return lease.Run([&](pqxx::work& t) {
    pqxx::result r = t.exec_params(std::string("SELECT ") + kEntryColumns +
                                       " FROM games g JOIN recordings r ON r.id = g.recording "
                                       "WHERE g.board = $1 ORDER BY g.score DESC, g.id LIMIT $2",
                                   std::string(TableName(table)), limit);
    std::vector<Entry> entries;
    for (const auto& row : r) entries.push_back(EntryOf(row));
    return entries;
  });
}

std::optional<std::string> PostgresStore::Recording(std::int64_t entryId) {
  Lease lease(*this);
  return lease.Run([&](pqxx::work& t) -> std::optional<std::string> {
    pqxx::result r = t.exec_params(
        "SELECT r.body FROM games g JOIN recordings r ON r.id = g.recording WHERE g.id = $1",
        entryId);
    if (r.empty()) return std::nullopt;
    return pqxx::binarystring(r[0][0]).str();
  });
}

}  // namespace zorb::board
