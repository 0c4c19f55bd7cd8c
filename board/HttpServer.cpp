#include "board/HttpServer.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "board/Board.h"

namespace zorb::board {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Until(Clock::time_point when) {
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()));
}

// Whether sock has something to read (or has been closed) within wait; EINTR waits again.
bool Readable(int sock, std::chrono::milliseconds wait) {
  const auto until = Clock::now() + wait;
  for (;;) {
    pollfd p{sock, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(Until(until).count()));
    if (n >= 0 || errno != EINTR) return n > 0;
  }
}

bool Writable(int sock, std::chrono::milliseconds wait) {
  const auto until = Clock::now() + wait;
  for (;;) {
    pollfd p{sock, POLLOUT, 0};
    int n = poll(&p, 1, static_cast<int>(Until(until).count()));
    if (n >= 0 || errno != EINTR) return n > 0;
  }
}

std::chrono::milliseconds Of(time_t sec, time_t usec) {
  return std::chrono::milliseconds(sec * 1000 + usec / 1000);
}

void AddressOf(const sockaddr_storage& a, socklen_t len, std::string& ip, int& port) {
  char host[NI_MAXHOST] = "";
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&a), len, host, sizeof host, nullptr, 0,
                  NI_NUMERICHOST) == 0)
    ip = host;
  port = a.ss_family == AF_INET6  ? ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port)
         : a.ss_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port)
                                  : 0;
}

// A connection's stream, read through a buffer as the library's own is. It follows the requests
// on it: a request begins with the first byte read after an answer, its head ends at its empty
// line, and its answer begins with the first write that is not an interim "100 Continue".
class BoundedStream : public httplib::Stream {
 public:
  BoundedStream(int sock, std::chrono::milliseconds readWait, std::chrono::milliseconds writeWait,
                std::chrono::seconds requestTime)
      : sock_(sock), readWait_(readWait), writeWait_(writeWait), requestTime_(requestTime) {}

  bool is_readable() const override {
    return used_ < filled_ || (!Late() && Readable(sock_, Wait()));
  }
  bool is_writable() const override { return Writable(sock_, writeWait_); }
  // Whether a next request has begun to come within wait.
  bool Coming(std::chrono::milliseconds wait) const {
    return used_ < filled_ || Readable(sock_, wait);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (phase_ == Phase::Answered) {
      phase_ = Phase::Head;
      headBytes_ = 0;
      endMatch_ = 0;
      deadline_ = Clock::now() + requestTime_;
    }
    if (used_ == filled_) {
      if (Late() || !Readable(sock_, Wait())) return -1;
      ssize_t n;
      do n = recv(sock_, buffer_, sizeof buffer_, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      used_ = 0;
      filled_ = static_cast<std::size_t>(n);
    }
    std::size_t n = std::min(size, filled_ - used_);
    if (phase_ == Phase::Head) n = Head(n);
    if (n == 0) return -1;
    std::memcpy(ptr, buffer_ + used_, n);
    used_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    static constexpr char kInterim[] = "HTTP/1.1 1";
    if (phase_ != Phase::Answered &&
        (size < sizeof kInterim - 1 || std::memcmp(ptr, kInterim, sizeof kInterim - 1) != 0))
      phase_ = Phase::Answered;
    if (!is_writable()) return -1;
    ssize_t n;
    do n = send(sock_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getpeername(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0) AddressOf(a, len, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0) AddressOf(a, len, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  enum class Phase { Answered, Head, Body };

  bool Late() const { return phase_ != Phase::Answered && Clock::now() > deadline_; }
  std::chrono::milliseconds Wait() const {
    return phase_ == Phase::Answered ? readWait_ : std::min(readWait_, Until(deadline_));
  }

  // How many of the next n buffered bytes belong to the head, up to and with its empty line
  // (a line end, then one more, either with or without its carriage return); none once the
  // head is past its bound. At the head's end the body's time begins.
  std::size_t Head(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (++headBytes_ > HttpServer::kMostHeadBytes) return i;
      const char c = buffer_[used_ + i];
      endMatch_ = c == '\n' ? (endMatch_ == 0 ? 1 : 3) : c == '\r' && endMatch_ == 1 ? 2 : 0;
      if (endMatch_ == 3) {
        phase_ = Phase::Body;
        deadline_ = Clock::now() + requestTime_ + std::chrono::seconds(5);
        return i + 1;
      }
    }
    return n;
  }

  int sock_;
  std::chrono::milliseconds readWait_, writeWait_;
  std::chrono::seconds requestTime_;
  Phase phase_ = Phase::Answered;
  Clock::time_point deadline_{};
  std::size_t headBytes_ = 0;
  int endMatch_ = 0;  // 1: after a line end, 2: and its carriage return, 3: the head's end
  char buffer_[4096];
  std::size_t used_ = 0, filled_ = 0;
};

}  // namespace

// As the library serves a connection (at most keep_alive_max_count_ requests, each awaited for
// keep_alive_timeout_sec_), on the bounded stream.
bool HttpServer::process_and_close_socket(socket_t sock) {
  int yes = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  BoundedStream stream(sock, Of(read_timeout_sec_, read_timeout_usec_),
                       Of(write_timeout_sec_, write_timeout_usec_), requestTime_);
  std::string address;
  if (mostPerAddress_ > 0) {
    int port = 0;
    stream.get_remote_ip_and_port(address, port);
    // The client as the bound on submissions counts it: for IPv6, its /64 network.
    address = ClientOf(address);
    bool over = false;
    {
      std::lock_guard lock(holding_);
      over = held_[address] >= mostPerAddress_;
      if (!over) ++held_[address];
    }
    if (over) {
      const std::string body =
          "{\"error\":\"too many connections at once from this address; try again\"}\n";
      const std::string answer =
          "HTTP/1.1 429 Too Many Requests\r\nAccess-Control-Allow-Origin: *\r\n"
          "Content-Type: application/json\r\nRetry-After: 1\r\nConnection: close\r\n"
          "Content-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body;
      stream.write(answer.data(), answer.size());
      shutdown(sock, SHUT_RDWR);
      close(sock);
      return false;
    }
  }
  bool ok = false;
  for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    if (!stream.Coming(std::chrono::seconds(keep_alive_timeout_sec_))) break;
    bool closed = false;
    ok = process_request(stream, left == 1, closed, nullptr);
    if (!ok || closed) break;
  }
  if (mostPerAddress_ > 0) {
    std::lock_guard lock(holding_);
    if (--held_[address] == 0) held_.erase(address);
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return ok;
}

}  // namespace zorb::board
