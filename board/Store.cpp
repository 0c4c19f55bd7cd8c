/*
 * Holds what both stores share: the names of the tables, the making of an entry from a verified
 * game, and the choice of store from the db string.
 */
#include "board/Store.h"

#include "board/PostgresStore.h"
#include "board/SqliteStore.h"

namespace zorb::board {

// These words are stored in the board column, whose CHECK accepts no others.
const char* TableName(Table table) { return table == Table::Bots ? "bots" : "players"; }

std::optional<Table> TableNamed(std::string_view name) {
  if (name == "players") return Table::Players;
  if (name == "bots") return Table::Bots;
  return std::nullopt;
}

Entry EntryOf(const VerifiedGame& game, std::int64_t id, const std::string& submitted) {
  Entry e;
  e.id = id;
  e.score = game.score;
  e.initials = game.initials;
  e.passes = game.passes;
  e.wave = game.wave;
  e.sound = game.sound;
  e.continuousFire = game.continuousFire;
  e.table = TableOf(game);
  e.submitted = submitted;
  return e;
}

bool IsPostgresUrl(const std::string& db) {
  return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> OpenStore(const std::string& db) {
  if (IsPostgresUrl(db)) return std::make_unique<PostgresStore>(db);
  return std::make_unique<SqliteStore>(db);
}

}  // namespace zorb::board
