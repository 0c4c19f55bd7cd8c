// Where the board keeps its entries: one interface, with SQLite (the default, in one file) and
// PostgreSQL (for several board processes on one database) behind it. A store only keeps what
// it is given: every entry it is handed has been verified by replaying its recording.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Verify.h"

namespace zorb::board {

// The two tables: games whose recording chose their seed (bots, agents) and the others.
enum class Table { Players, Bots };
const char* TableName(Table table);
std::optional<Table> TableNamed(std::string_view name);

// One entry: a game of a recording.
struct Entry {
  std::int64_t id = 0;
  std::int64_t score = 0;
  std::string initials;  // UTF-8
  std::int64_t passes = 0;
  int wave = 0;
  bool sound = false;
  bool continuousFire = false;
  Table table = Table::Players;
  std::string submitted;  // UTC, ISO 8601: 2027-01-03T10:32:15Z
};

// What a submission gives: its entries, and whether they are new or were there already (the
// same recording sent before).
struct Added {
  std::vector<Entry> entries;
  bool added = false;
};

// A store that cannot do what is asked (the database went away, the disk is full) throws this;
// the board answers the request with 503 and goes on.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Store {
 public:
  virtual ~Store() = default;
  // The entries of the recording with this digest, if it has been stored.
  virtual std::optional<std::vector<Entry>> Find(const std::string& digest) = 0;
  // Stores a verified recording and its games, in one transaction, unless a recording with the
  // same digest is there already (stored meanwhile by another request or another board
  // process): then nothing is written and the entries are that recording's.
  virtual Added Add(const std::string& digest, const std::string& recording,
                    const std::vector<VerifiedGame>& games, const std::string& submitted) = 0;
  // The best entries of a table, best first (higher score; of equal scores the earlier entry).
  virtual std::vector<Entry> Best(Table table, int limit) = 0;
  // The recording an entry came from, as it was sent.
  virtual std::optional<std::string> Recording(std::int64_t entryId) = 0;
};

// The columns both stores select for an entry, from games g joined with recordings r, in the
// order their readers take them.
inline constexpr const char* kEntryColumns =
    "g.id, g.score, g.initials, g.passes, g.wave, g.sound, g.continuous_fire, g.board, "
    "r.submitted";

// The table a game belongs to.
inline Table TableOf(const VerifiedGame& game) {
  return game.seeded ? Table::Bots : Table::Players;
}

// The entry a store keeps of a verified game, under the id the database gave it.
Entry EntryOf(const VerifiedGame& game, std::int64_t id, const std::string& submitted);

// Opens the store a --db value names: a postgresql:// (or postgres://) URL, or the name of a
// SQLite file (made when missing). Throws StoreError with the reason.
std::unique_ptr<Store> OpenStore(const std::string& db);
bool IsPostgresUrl(const std::string& db);

}  // namespace zorb::board
