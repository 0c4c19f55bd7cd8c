#include "board/Board.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>
#include <vector>

#include "board/HttpServer.h"
#include "console/TextEscapes.h"

namespace zorb::board {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

std::string Digest(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < n; ++i) {
    hex += kHex[md[i] >> 4];
    hex += kHex[md[i] & 15];
  }
  return hex;
}

std::string ClientOf(const std::string& address) {
  in6_addr a{};
  if (inet_pton(AF_INET6, address.c_str(), &a) != 1 || IN6_IS_ADDR_V4MAPPED(&a)) return address;
  // One machine may use any address of its /64 network: that network is the client.
  char text[INET6_ADDRSTRLEN];
  std::memset(a.s6_addr + 8, 0, 8);
  inet_ntop(AF_INET6, &a, text, sizeof text);
  return std::string(text) + "/64";
}

std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

namespace {

// Replays, one a core: the HTTP threads wait for their submission's turn here, so that no more
// replays run at once than there are cores, however many requests come.
class VerifierPool {
 public:
  explicit VerifierPool(int threads) {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~VerifierPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
  }
  std::future<Verification> Verify(std::string text, std::int64_t bound) {
    std::packaged_task<Verification()> task([text = std::move(text), bound]() mutable {
      return VerifyRecording(std::move(text), bound);
    });
    std::future<Verification> result = task.get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(task));
    }
    wake_.notify_one();
    return result;
  }

 private:
  void Work() {
    for (;;) {
      std::packaged_task<Verification()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<Verification()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// At most perMinute submissions in any minute from one address.
class ClientBound {
 public:
  explicit ClientBound(int perMinute) : perMinute_(perMinute) {}
  // Whether a submission from address may go on now; when not, wait is how long until one may.
  bool Allow(const std::string& address, std::chrono::seconds& wait) {
    if (perMinute_ <= 0) return true;
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    // Addresses idle for a minute are forgotten, so the map holds only the last minute's.
    if (now - lastSweep_ > std::chrono::minutes(1)) {
      for (auto it = seen_.begin(); it != seen_.end();)
        it = now - it->second.back() > std::chrono::minutes(1) ? seen_.erase(it) : std::next(it);
      lastSweep_ = now;
    }
    std::deque<Clock::time_point>& times = seen_[address];
    while (!times.empty() && now - times.front() >= std::chrono::minutes(1)) times.pop_front();
    if (static_cast<int>(times.size()) >= perMinute_) {
      wait = std::chrono::ceil<std::chrono::seconds>(times.front() + std::chrono::minutes(1) - now);
      return false;
    }
    times.push_back(now);
    return true;
  }

 private:
  int perMinute_;
  std::mutex mutex_;
  std::map<std::string, std::deque<Clock::time_point>> seen_;
  Clock::time_point lastSweep_ = Clock::now();
};

json EntryJson(const Entry& e, bool withDate) {
  json j = {{"id", e.id},
            {"score", e.score},
            {"initials", e.initials},
            {"passes", e.passes},
            {"wave", e.wave},
            {"sound", e.sound},
            {"continuous_fire", e.continuousFire},
            {"table", TableName(e.table)}};
  if (withDate) j["submitted"] = e.submitted;
  return j;
}

void SendJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // The interface takes no credentials, so any page may call it: the browser build served
  // elsewhere sends its games here too.
  res.set_header("Access-Control-Allow-Origin", "*");
  // Invalid UTF-8 in a message (a recording's bytes quoted) is replaced, never sent raw.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n",
                  "application/json");
}

void SendError(httplib::Response& res, int status, const std::string& message) {
  SendJson(res, status, {{"error", message}});
}

std::string Html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A whole decimal number from first to last, or nothing.
std::optional<std::int64_t> Number(std::string_view text) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

constexpr int kMostListed = 1000;

// Where the browser build's site is served, beside the board's page at / rather than over it:
// the site's service worker keeps its folder's own address ("./") for the game's page, which at
// / would be the board's page, kept as it was when the worker was installed.
constexpr const char* kSite = "/play";

}  // namespace

struct Board::Impl {
  Impl(Store& s, BoardSettings b)
      : store(s),
        settings(std::move(b)),
        verifiers(settings.verifiers > 0
                      ? settings.verifiers
                      : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))),
        pool(verifiers),
        bound(settings.perClient) {}

  void Routes();
  void Submit(const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader& content);
  void Scores(const httplib::Request& req, httplib::Response& res);
  void RecordingOf(const httplib::Request& req, httplib::Response& res);
  void Page(httplib::Response& res);

  Store& store;
  BoardSettings settings;
  int verifiers;
  VerifierPool pool;
  ClientBound bound;
  HttpServer server;
  int port = 0;
  int listening = -1;  // the listening socket, once made
};

void Board::Impl::Routes() {
  const int connections =
      settings.connections > 0 ? settings.connections : std::max(16, 2 * verifiers);
  server.new_task_queue = [connections] { return new httplib::ThreadPool(connections); };
  // SO_REUSEADDR but not SO_REUSEPORT, which the library sets too: with it a second board on a
  // port in use would share the port instead of being told.
  server.set_socket_options([this](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = sock;
  });
  // An answer's head and body go out at once, not 40 ms apart while the client delays its
  // acknowledgement.
  server.set_tcp_nodelay(true);
  server.set_payload_max_length(settings.maxBytes);
  server.set_read_timeout(5, 0);
  server.set_write_timeout(5, 0);
  server.set_keep_alive_timeout(5);
  server.SetRequestTime(settings.requestTime);
  // A board that bounds each address's submissions faces its clients itself: a quarter of the
  // requests it serves at once may come from one address, so a few slow ones cannot hold all.
  if (settings.perClient > 0)
    server.SetMostPerAddress(static_cast<std::size_t>(std::max(2, connections / 4)));
  // Whatever answers an error without words of its own gets them, in the interface's form.
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&,
                                                                   httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    std::string why = "the board takes no such request (HTTP " + std::to_string(res.status) + ")";
    if (res.status == 404) why = "the board has nothing at this address";
    if (res.status == 413) why = "the request is larger than the board takes";
    if (res.status == 414) why = "the request's address is too long";
    SendError(res, res.status, why);
    return httplib::Server::HandlerResponse::Handled;
  }));
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
        std::string why = "the board could not answer";
        try {
          if (e) std::rethrow_exception(e);
        } catch (const StoreError& s) {
          SendError(res, 503, std::string("the board's database cannot be used now: ") + s.what());
          return;
        } catch (const std::bad_alloc&) {
          why = "the board is out of memory";
        } catch (const std::exception& other) {
          why += std::string(": ") + other.what();
        }
        SendError(res, 500, why);
      });
  // An address with a NUL byte in it (%00) names nothing: a file's name ends there, so that
  // /play/notes.txt%00.html would be the file notes.txt served as a page.
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.path.find('\0') == std::string::npos)
      return httplib::Server::HandlerResponse::Unhandled;
    SendError(res, 404, "the board has nothing at this address");
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get("/", [this](const httplib::Request&, httplib::Response& res) { Page(res); });
  server.Get(kSite, [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(std::string(kSite) + "/");
  });
  server.set_file_extension_and_mimetype_mapping("webmanifest", "application/manifest+json");
  server.Post("/api/games",
              [this](const httplib::Request& req, httplib::Response& res,
                     const httplib::ContentReader& content) { Submit(req, res, content); });
  // A page of another site asks first before it sends what a plain form could not.
  server.Options(R"(/api/.*)", [](const httplib::Request&, httplib::Response& res) {
    res.status = 204;
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Access-Control-Allow-Methods", "GET, POST");
    res.set_header("Access-Control-Allow-Headers", "Content-Type");
    res.set_header("Access-Control-Max-Age", "86400");
  });
  server.Get("/api/scores",
             [this](const httplib::Request& req, httplib::Response& res) { Scores(req, res); });
  server.Get(
      R"(/api/games/([^/]+)/recording)",
      [this](const httplib::Request& req, httplib::Response& res) { RecordingOf(req, res); });
}

void Board::Impl::Submit(const httplib::Request& req, httplib::Response& res,
                         const httplib::ContentReader& content) {
  std::chrono::seconds wait{};
  if (!bound.Allow(ClientOf(req.remote_addr), wait)) {
    res.set_header("Retry-After", std::to_string(std::max<std::int64_t>(1, wait.count())));
    SendError(res, 429,
              "more than " + std::to_string(settings.perClient) +
                  " submissions in a minute from this address; try again in " +
                  std::to_string(std::max<std::int64_t>(1, wait.count())) + " s");
    return;
  }
  if (req.is_multipart_form_data()) {
    res.set_header("Connection", "close");
    SendError(res, 415, "send the recording itself as the body (text/plain), not as a form");
    return;
  }
  // The body arrives within the request's time, and no larger than the bound: a client that
  // trickles it is cut off, so it holds a connection for a bounded time only.
  const auto deadline = Clock::now() + settings.requestTime;
  std::string body;
  bool late = false, large = false;
  bool whole = content([&](const char* data, std::size_t size) {
    if (body.size() + size > settings.maxBytes) return !(large = true);
    if (Clock::now() > deadline) return !(late = true);
    body.append(data, size);
    return true;
  });
  // Asks the client to close the connection, whose rest of a body is not read.
  if (large || late || !whole) res.set_header("Connection", "close");
  if (large || res.status == 413) {
    SendError(res, 413,
              "the recording is larger than the board takes (" + std::to_string(settings.maxBytes) +
                  " bytes)");
    return;
  }
  if (late) {
    SendError(res, 408,
              "the recording took longer than " + std::to_string(settings.requestTime.count()) +
                  " s to arrive");
    return;
  }
  if (!whole) {
    SendError(res, 400, "the recording did not arrive whole");
    return;
  }
  const std::string digest = Digest(body);
  if (auto known = store.Find(digest)) {
    json games = json::array();
    for (const Entry& e : *known) games.push_back(EntryJson(e, false));
    SendJson(res, 200, {{"games", games}});
    return;
  }
  Verification v = pool.Verify(body, settings.maxRunSteps).get();
  if (v.status != 0) {
    SendError(res, 422, v.error);
    return;
  }
  if (v.games.empty()) {
    SendError(res, 422, "the recording plays as recorded but ends no game");
    return;
  }
  Added added = store.Add(digest, body, v.games, UtcNow());
  json games = json::array();
  for (const Entry& e : added.entries) games.push_back(EntryJson(e, false));
  SendJson(res, added.added ? 201 : 200, {{"games", games}});
}

void Board::Impl::Scores(const httplib::Request& req, httplib::Response& res) {
  Table table = Table::Players;
  int limit = 100;
  for (const auto& [key, value] : req.params) {
    // A parameter given twice is refused rather than read one way here and another way by
    // whatever stands in front of the board.
    if (req.params.count(key) > 1) {
      SendError(res, 400, "the parameter '" + Printable(key) + "' is given more than once");
      return;
    }
    if (key == "table") {
      auto t = TableNamed(value);
      if (!t) {
        SendError(res, 400, "table must be players or bots, not '" + Printable(value) + "'");
        return;
      }
      table = *t;
    } else if (key == "limit") {
      auto n = Number(value);
      if (!n || *n < 1 || *n > kMostListed) {
        SendError(res, 400,
                  "limit must be a number from 1 to " + std::to_string(kMostListed) + ", not '" +
                      Printable(value) + "'");
        return;
      }
      limit = static_cast<int>(*n);
    } else {
      SendError(res, 400, "unknown parameter '" + Printable(key) + "' (table, limit)");
      return;
    }
  }
  json scores = json::array();
  for (const Entry& e : store.Best(table, limit)) scores.push_back(EntryJson(e, true));
  SendJson(res, 200, {{"scores", scores}});
}

void Board::Impl::RecordingOf(const httplib::Request& req, httplib::Response& res) {
  const std::string text = req.matches[1];
  auto id = Number(text);
  if (!id || *id < 1) {
    SendError(res, 404, "no game has the id '" + Printable(text) + "'");
    return;
  }
  auto recording = store.Recording(*id);
  if (!recording) {
    SendError(res, 404, "no game has the id " + std::to_string(*id));
    return;
  }
  res.set_header("Access-Control-Allow-Origin", "*");
  // A recording's comment lines are the sender's own words, markup too: a browser shows the
  // recording as the text it is, never takes it for a page of the board's.
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Disposition",
                 "inline; filename=\"zorbling-" + std::to_string(*id) + ".zs\"");
  res.set_content(std::move(*recording), "text/plain");
}

void Board::Impl::Page(httplib::Response& res) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>ZORBLING score board</title>\n<style>\n"
      "body{background:#000;color:#aaa;font-family:monospace;margin:1em}\n"
      "h1,h2{color:#5ff}table{border-collapse:collapse;margin-bottom:2em}\n"
      "th,td{padding:.2em .8em;text-align:left}td.n{text-align:right}a{color:#ff5}\n"
      "</style>\n</head>\n<body>\n<h1>ZORBLING score board</h1>\n"
      "<p>Every entry was checked by replaying its recording.";
  if (!settings.site.empty())
    html += " <a href=\"" + std::string(kSite + 1) + "/\">Play</a>, and send your game here.";
  html += "</p>\n";
  for (Table table : {Table::Players, Table::Bots}) {
    html += table == Table::Players ? "<h2>Players</h2>\n" : "<h2>Bots</h2>\n";
    std::vector<Entry> entries = store.Best(table, 100);
    if (entries.empty()) {
      html += "<p>No entries yet.</p>\n";
      continue;
    }
    html +=
        "<table>\n<tr><th>#</th><th>score</th><th>initials</th><th>wave</th><th>settings</th>"
        "<th>submitted</th><th>game</th></tr>\n";
    int place = 0;
    for (const Entry& e : entries) {
      const std::string recording = "/api/games/" + std::to_string(e.id) + "/recording";
      std::string settingsText = std::string(e.sound ? "sound" : "no sound") + ", " +
                                 (e.continuousFire ? "continuous fire" : "single fire");
      std::string links;
      // With the browser build served here, its page watches the recording.
      if (!settings.site.empty())
        links += "<a href=\"" + std::string(kSite + 1) + "/index.html#watch=" + recording +
                 "\">watch</a> ";
      links += "<a href=\"" + recording + "\">recording</a>";
      html += "<tr><td class=\"n\">" + std::to_string(++place) + "</td><td class=\"n\">" +
              std::to_string(e.score) + "</td><td>" + Html(e.initials) + "</td><td class=\"n\">" +
              std::to_string(e.wave) + "</td><td>" + settingsText + "</td><td>" +
              Html(e.submitted) + "</td><td>" + links + "</td></tr>\n";
    }
    html += "</table>\n";
  }
  html += "</body>\n</html>\n";
  res.set_content(std::move(html), "text/html; charset=utf-8");
}

Board::Board(Store& store, BoardSettings settings)
    : impl_(std::make_unique<Impl>(store, std::move(settings))) {
  impl_->Routes();
}

Board::~Board() = default;

bool Board::Bind(std::string& why) {
  Impl& b = *impl_;
  if (!b.settings.site.empty() &&
      !b.server.set_mount_point(std::string(kSite) + "/", b.settings.site)) {
    why = "--site " + Printable(b.settings.site) + " is not a folder";
    return false;
  }
  if (b.settings.port == 0) {
    b.port = b.server.bind_to_any_port(b.settings.host);
    if (b.port < 0) b.port = 0;
  } else if (b.server.bind_to_port(b.settings.host, b.settings.port)) {
    b.port = b.settings.port;
  }
  // The library listens with a queue of 5 connections: a burst of clients overflows it, the
  // kernel drops their handshakes, and some first requests fail after a second's retry. A
  // second listen() on the socket only lengthens its queue.
  if (b.port > 0 && b.listening >= 0) ::listen(b.listening, SOMAXCONN);
  if (b.port <= 0) {
    why = "cannot listen on " + Printable(b.settings.host) + ":" + std::to_string(b.settings.port) +
          ": " + std::strerror(errno);
    return false;
  }
  return true;
}

int Board::Port() const { return impl_->port; }

void Board::Serve() { impl_->server.listen_after_bind(); }

void Board::Stop() { impl_->server.stop(); }

}  // namespace zorb::board
