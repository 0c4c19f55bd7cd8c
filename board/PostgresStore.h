// The board in a PostgreSQL database, which several board processes may share: the database
// decides which of two identical submissions is stored (the digest is unique there), not a
// process. Each request takes a connection of a small pool; a broken one is made again.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <pqxx/connection>
#include <string>
#include <vector>

#include "board/Store.h"

namespace zorb::board {

class PostgresStore final : public Store {
 public:
  // Connects (the URL as libpq takes it; a password comes from it or from libpq's own means,
  // such as ~/.pgpass) and makes the tables when they are missing. Throws StoreError.
  explicit PostgresStore(const std::string& url, int connections = 8);
  ~PostgresStore() override;
  PostgresStore(const PostgresStore&) = delete;
  PostgresStore& operator=(const PostgresStore&) = delete;

  std::optional<std::vector<Entry>> Find(const std::string& digest) override;
  Added Add(const std::string& digest, const std::string& recording,
            const std::vector<VerifiedGame>& games, const std::string& submitted) override;
  std::vector<Entry> Best(Table table, int limit) override;
  std::optional<std::string> Recording(std::int64_t entryId) override;

 private:
  class Lease;
  std::unique_ptr<pqxx::connection> Connect();

  std::string url_;
  std::mutex pool_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  int free_ = 0;  // connections that may still be made or taken
};

}  // namespace zorb::board
