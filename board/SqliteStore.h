// The board in one SQLite file, in WAL mode: readers never wait for the writer, and there is one
// writer at a time (a lock in the process, and SQLite's own between processes, with retries
// while the file is busy).
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "board/Store.h"

struct sqlite3;

namespace zorb::board {

class SqliteStore final : public Store {
 public:
  // Opens or makes the file (its folder must exist) and its tables. Throws StoreError.
  explicit SqliteStore(const std::string& path, int readers = 8);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  std::optional<std::vector<Entry>> Find(const std::string& digest) override;
  Added Add(const std::string& digest, const std::string& recording,
            const std::vector<VerifiedGame>& games, const std::string& submitted) override;
  std::vector<Entry> Best(Table table, int limit) override;
  std::optional<std::string> Recording(std::int64_t entryId) override;

 private:
  class Reader;
  sqlite3* Open();
  sqlite3* TakeReader();
  void GiveBack(sqlite3* db);

  std::string path_;
  std::mutex writing_;
  sqlite3* writer_ = nullptr;
  std::mutex pool_;
  std::condition_variable returned_;
  std::vector<sqlite3*> idle_;
  std::vector<sqlite3*> all_;
};

}  // namespace zorb::board
