// The board's HTTP side: the interface (POST /api/games, GET /api/scores, GET
// /api/games/ID/recording), the page at /, and the browser build's site when given its folder.
// Every submission is replayed by a pool of verifiers, one a core, before it is stored.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "app/Verify.h"
#include "board/Store.h"

namespace zorb::board {

struct BoardSettings {
  std::string host = "127.0.0.1";
  int port = 8438;    // 0: any free port (Port() tells which)
  int perClient = 0;  // submissions a minute from one address; 0: no bound
  std::int64_t maxRunSteps = kDefaultVerifyBound;
  std::size_t maxBytes = std::size_t{8} << 20;  // the largest recording taken
  std::string site;                             // the browser build's folder, served at /, or none
  int verifiers = 0;                            // replays at once; 0: one a core
  int connections = 0;  // requests served at once; 0: twice the verifiers, 16 at least
  std::chrono::seconds requestTime{30};  // the longest a request may take to arrive
};

class Board {
 public:
  Board(Store& store, BoardSettings settings);
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Takes the address. On failure returns false and says why.
  bool Bind(std::string& why);
  int Port() const;
  // Serves until Stop; returns once the requests in progress have been answered.
  void Serve();
  // From any thread.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The SHA-256 of bytes, in lowercase hex: a recording's identity.
std::string Digest(const std::string& bytes);
// Who a request's address is to the bound on submissions: the address itself, or for IPv6 its
// /64 network (2001:db8:1:2::/64), all of whose addresses one machine may use.
std::string ClientOf(const std::string& address);
// The time now, UTC, as 2027-01-03T10:32:15Z.
std::string UtcNow();

}  // namespace zorb::board
