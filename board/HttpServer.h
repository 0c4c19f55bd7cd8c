// The HTTP library's server, with each request's arrival bounded: its head (the request line and
// its header lines) in bytes and in time, and its body in time. The library alone bounds only
// each wait for the next bytes, so a client sending a header line now and then held one of the
// board's threads for ever, and one sending header lines without end grew the board's memory
// until the machine had none.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace zorb::board {

class HttpServer : public httplib::Server {
 public:
  // The most a request's head may hold: an address of up to 8,192 bytes and some dozens of
  // header lines, far more than a browser or a client library sends.
  static constexpr std::size_t kMostHeadBytes = 64 * 1024;

  // A request's head arrives within requestTime of its first byte, and its body within
  // requestTime and some seconds more after that (the submission's own bound of requestTime
  // answers a late body first, in words).
  void SetRequestTime(std::chrono::seconds requestTime) { requestTime_ = requestTime; }
  // At most most connections from one client (an address; for IPv6 its /64) are served at once
  // (0: no bound); one more is answered 429 at once, so that a few slow connections of one
  // client cannot hold every thread.
  void SetMostPerAddress(std::size_t most) { mostPerAddress_ = most; }

 private:
  bool process_and_close_socket(socket_t sock) override;

  std::chrono::seconds requestTime_{30};
  std::size_t mostPerAddress_ = 0;
  std::mutex holding_;
  std::map<std::string, std::size_t> held_;  // the connections served now, by address
};

}  // namespace zorb::board
