// The HTTP interface, served in this process on a loopback port over SQLite: submissions,
// the tables, recordings, the page and the site; every kind of bad request; slow and large
// requests; the bound on one address; many clients at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "board/Board.h"
#include "board/SqliteStore.h"
#include "tests/board/BoardTestSupport.h"

namespace zorb::board {
namespace {

using json = nlohmann::json;

// Whether text has the shape: each 'd' of it a digit, every other character itself.
bool Fits(const std::string& text, const std::string& shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
      return false;
  return true;
}

// A recording that replays as its original does, with bytes of its own: a comment after it.
std::string Variant(const std::string& recording, int n) {
  return recording + "# copy " + std::to_string(n) + "\n";
}

class BoardServed : public testing::Test {
 protected:
  void Start(BoardSettings settings = {}) {
    store_ = std::make_unique<SqliteStore>(dir_ / "board.sqlite");
    settings.port = 0;
    if (settings.verifiers == 0) settings.verifiers = 4;
    board_ = std::make_unique<Board>(*store_, settings);
    std::string why;
    ASSERT_TRUE(board_->Bind(why)) << why;
    server_ = std::thread([this] { board_->Serve(); });
  }
  void TearDown() override {
    if (board_) board_->Stop();
    if (server_.joinable()) server_.join();
  }
  httplib::Client Client() {
    httplib::Client c("127.0.0.1", board_->Port());
    c.set_read_timeout(30, 0);
    c.set_tcp_nodelay(true);
    return c;
  }
  // The status and the JSON of an answer (null when it is not JSON).
  std::pair<int, json> Post(const std::string& body) {
    auto r = Client().Post("/api/games", body, "text/plain");
    if (!r) return {0, nullptr};
    return {r->status, json::parse(r->body, nullptr, false)};
  }
  std::pair<int, json> Get(const std::string& path) {
    auto r = Client().Get(path.c_str());
    if (!r) return {0, nullptr};
    return {r->status, json::parse(r->body, nullptr, false)};
  }

  test::TempDir dir_;
  std::unique_ptr<SqliteStore> store_;
  std::unique_ptr<Board> board_;
  std::thread server_;
};

TEST_F(BoardServed, TakesAGameListsItAndGivesItsRecordingBack) {
  Start();
  const std::string one = test::Record(test::kOneGame);
  const Verification v = VerifyRecording(one);
  auto r0 = Client().Post("/api/games", one, "text/plain");
  ASSERT_TRUE(r0);
  ASSERT_EQ(r0->status, 201) << r0->body;
  const json body = json::parse(r0->body);
  ASSERT_EQ(body["games"].size(), 1u);
  const json& game = body["games"][0];
  std::vector<std::string> keys;
  const auto ordered = nlohmann::ordered_json::parse(r0->body);
  for (const auto& [k, value] : ordered["games"][0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "score", "initials", "passes", "wave", "sound",
                                            "continuous_fire", "table"}));
  EXPECT_EQ(game["score"], v.games[0].score);
  EXPECT_EQ(game["passes"], v.games[0].passes);
  EXPECT_EQ(game["wave"], v.games[0].wave);
  EXPECT_EQ(game["initials"], "ABC");
  EXPECT_EQ(game["sound"], false);
  EXPECT_EQ(game["continuous_fire"], false);
  EXPECT_EQ(game["table"], "players");

  // The same bytes again: the same entry, 200.
  auto [again, same] = Post(one);
  EXPECT_EQ(again, 200);
  EXPECT_EQ(same, body);

  // A session of two games: two entries, the second a bot's.
  auto [two, both] = Post(test::Record(test::kTwoGames));
  ASSERT_EQ(two, 201) << both;
  ASSERT_EQ(both["games"].size(), 2u);
  EXPECT_EQ(both["games"][0]["table"], "players");
  EXPECT_EQ(both["games"][1]["table"], "bots");
  EXPECT_EQ(both["games"][1]["continuous_fire"], true);

  auto [ok, players] = Get("/api/scores");
  ASSERT_EQ(ok, 200);
  ASSERT_EQ(players["scores"].size(), 2u);
  EXPECT_EQ(players["scores"][0]["id"], game["id"]);  // equal scores: the earlier first
  EXPECT_TRUE(Fits(players["scores"][0]["submitted"].get<std::string>(), "dddd-dd-ddTdd:dd:ddZ"))
      << players;
  auto [ok2, bots] = Get("/api/scores?table=bots&limit=1");
  ASSERT_EQ(ok2, 200);
  ASSERT_EQ(bots["scores"].size(), 1u);
  EXPECT_EQ(bots["scores"][0]["id"], both["games"][1]["id"]);
  EXPECT_EQ(bots["scores"][0]["score"], both["games"][1]["score"]);
  EXPECT_EQ(Get("/api/scores?table=players&limit=1").second["scores"].size(), 1u);

  auto r = Client().Get(("/api/games/" + game["id"].dump() + "/recording").c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, one);
  // Its comments may be markup of the sender's: it is never taken for a page.
  EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
  // A page of another site may read the answers, and is told so when it asks first.
  EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(r0->get_header_value("Access-Control-Allow-Origin"), "*");
  auto asked = Client().Options("/api/games");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->status, 204);
  EXPECT_EQ(asked->get_header_value("Access-Control-Allow-Methods"), "GET, POST");
}

// Every bad request gets its status and words, and none leaves an entry or stops the board.
TEST_F(BoardServed, AnswersEveryBadRequestInWords) {
  BoardSettings settings;
  settings.maxBytes = 64 * 1024;
  settings.maxRunSteps = 100'000;
  Start(settings);
  const std::string good = test::Record(test::kOneGame);
  std::string junk;
  for (int i = 0; i < 2000; ++i) junk += static_cast<char>((i * 131 + 7) & 0xFF);
  const std::string lastLine = good.substr(good.rfind("expect hex"));
  const std::string edited =
      good.substr(0, good.size() - lastLine.size()) + "expect hex 12345678\n";
  std::string huge = good;
  while (huge.size() <= settings.maxBytes) huge += "# filler to pass the size bound\n";
  struct Case {
    const char* name;
    std::string method, path, body;
    int status;
    std::string words;
  } cases[] = {
      {"junk bytes", "POST", "/api/games", junk, 422, "script line 1: "},
      {"an edited check", "POST", "/api/games", edited, 422, "expected hex 12345678, found hex "},
      {"a cut recording", "POST", "/api/games", good.substr(0, good.rfind("expect state")), 422,
       "does not end with its two expect lines"},
      {"a screenshot line", "POST", "/api/games", "screenshot ../../etc/x.png\n" + good, 422,
       "script line 1: "},
      {"a run past the bound", "POST", "/api/games",
       "clock 5\nwait 1 passes\nexpect state {}\nexpect hex 00000000\n", 422,
       "stopped at its bound of 100000 polls and passes (--max-run-steps)"},
      {"waits past the bound", "POST", "/api/games",
       "wait 99999999 polls\nexpect state {}\nexpect hex 00000000\n", 422, "so it is not run"},
      {"no game ended", "POST", "/api/games", test::Record("clock 3\ntype \"x\"\nwait 10 polls\n"),
       422, "ends no game"},
      {"over the size bound", "POST", "/api/games", huge, 413, "larger than the board takes"},
      {"a compressed body past the size bound", "GZIP", "/api/games", "", 413,
       "larger than the board takes"},
      {"a form", "FORM", "/api/games", good, 415, "not as a form"},
      {"SQL as a table", "GET", "/api/scores?table=players'%20OR%201%3D1--", "", 400,
       "table must be players or bots, not 'players' OR 1=1--'"},
      {"a limit of 0", "GET", "/api/scores?limit=0", "", 400, "limit must be a number from 1"},
      {"a limit past the most", "GET", "/api/scores?limit=1001", "", 400, "limit must be"},
      {"a limit not a number", "GET", "/api/scores?limit=1e3", "", 400, "not '1e3'"},
      {"an unknown parameter", "GET", "/api/scores?order=score", "", 400, "unknown parameter"},
      {"a table given twice", "GET", "/api/scores?table=players&table=bots", "", 400,
       "the parameter 'table' is given more than once"},
      {"a limit given twice", "GET", "/api/scores?limit=5&limit=6", "", 400,
       "the parameter 'limit' is given more than once"},
      {"an id not a number", "GET", "/api/games/1%20OR%201/recording", "", 404,
       "no game has the id '1 OR 1'"},
      {"an id past 64 bits", "GET", "/api/games/99999999999999999999999/recording", "", 404,
       "no game has the id"},
      {"an id of no game", "GET", "/api/games/7/recording", "", 404, "no game has the id 7"},
      {"an id with control bytes", "GET", "/api/games/%1b%5b2J/recording", "", 404, "'\\x1b[2J'"},
      {"no such address", "GET", "/api/nothing", "", 404, "nothing at this address"},
      {"a method it does not take", "DELETE", "/api/games", "", 404, "nothing at this address"},
  };
  // A body sent compressed is bounded as it is unpacked: 50 MB of zeros in some 50 kB.
  std::string bomb;
  {
    test::TempDir z;
    test::WriteWhole(z / "zeros", std::string(50'000'000, '\0'));
    ASSERT_EQ(test::Run({"gzip", "-k", z / "zeros"}).status, 0);
    bomb = test::ReadWhole(z / "zeros.gz");
  }
  for (const Case& c : cases) {
    httplib::Client client = Client();
    httplib::Result r =
        c.method == "POST"  ? client.Post(c.path.c_str(), c.body, "text/plain")
        : c.method == "GET" ? client.Get(c.path.c_str())
        : c.method == "GZIP"
            ? client.Post(c.path.c_str(), {{"Content-Encoding", "gzip"}}, bomb, "text/plain")
        : c.method == "FORM"
            ? client.Post(c.path.c_str(),
                          httplib::MultipartFormDataItems{{"f", c.body, "game.zs", "text/plain"}})
            : client.Delete(c.path.c_str());
    ASSERT_TRUE(r) << c.name << ": no answer";
    EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
    json body = json::parse(r->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << c.name << ": " << r->body;
    EXPECT_NE(body.value("error", "").find(c.words), std::string::npos)
        << c.name << ": " << r->body;
  }
  EXPECT_EQ(Get("/api/scores").second["scores"].size(), 0u);
  EXPECT_EQ(Get("/api/scores?table=bots").second["scores"].size(), 0u);
  EXPECT_EQ(Post(good).first, 201);
}

// Talks to the board over a bare socket, for requests no client library makes.
class Raw {
 public:
  // From the loopback address from (127.0.0.1 unless told), as another client would be.
  explicit Raw(int port, const char* from = nullptr) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    if (from) {
      sockaddr_in b{};
      b.sin_family = AF_INET;
      inet_pton(AF_INET, from, &b.sin_addr);
      bind(fd_, reinterpret_cast<sockaddr*>(&b), sizeof b);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Raw() { close(fd_); }
  bool Connected() const { return connected_; }
  // Whether the board has answered or closed the connection (there is something to read).
  bool Closing() {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }
  bool Send(const std::string& s) {
    return send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
  }
  // What comes until the board closes the connection, end has come, or seconds pass.
  std::string Answer(double seconds, const std::string& end = "}\n") {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
      if (got.find(end) != std::string::npos) break;
    }
    return got;
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST_F(BoardServed, AnswersMalformedRequestsAndGoesOn) {
  Start();
  const char* requests[] = {
      "HELLO\r\n\r\n",
      "GET /api/scores HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\nConnection: close\r\n\r\n",
      "POST /api/games HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999\r\n"
      "Connection: close\r\n\r\n",
      "POST /api/games HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
      "Connection: close\r\n\r\nzz\r\n",
  };
  for (const char* request : requests) {
    Raw raw(board_->Port());
    ASSERT_TRUE(raw.Connected());
    raw.Send(request);
    // An answer in the interface's form, or the connection closed; never a failure of its own.
    std::string answer = raw.Answer(5);
    EXPECT_TRUE(answer.empty() || Fits(answer.substr(0, 13), "HTTP/1.1 4dd ") ||
                Fits(answer.substr(0, 13), "HTTP/1.1 2dd "))
        << request << answer;
  }
  // An address longer than the board reads.
  auto r = Client().Get(("/api/scores?table=" + std::string(20000, 'a')).c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 414);
  EXPECT_EQ(Get("/api/scores").first, 200);
}

// A client that sends its recording a byte at a time is cut off at the request's time bound,
// and meanwhile the board serves others.
TEST_F(BoardServed, CutsOffASlowRequest) {
  BoardSettings settings;
  settings.requestTime = std::chrono::seconds(1);
  Start(settings);
  const std::string good = test::Record(test::kOneGame);
  Raw slow(board_->Port());
  ASSERT_TRUE(slow.Connected());
  slow.Send("POST /api/games HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: " +
            std::to_string(good.size()) + "\r\n\r\n");
  const auto began = std::chrono::steady_clock::now();
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (std::size_t i = 0; i < good.size() && !done; ++i) {
      if (!slow.Send(good.substr(i, 1))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  EXPECT_EQ(Post(good).first, 201);
  std::string answer = slow.Answer(10);
  done = true;
  trickle.join();
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_NE(answer.find("408"), std::string::npos) << answer;
  EXPECT_LT(took, 5.0);
  EXPECT_EQ(Get("/api/scores").second["scores"].size(), 1u);
}

// A request's head that never ends, sent at once or a line now and then, is cut off by its
// bound in bytes or in time while the client still sends, and the board goes on.
TEST_F(BoardServed, CutsOffAHeadWithoutEnd) {
  BoardSettings settings;
  settings.requestTime = std::chrono::seconds(1);
  Start(settings);
  struct Case {
    const char* name;
    std::string line;
    std::chrono::milliseconds pause;
  } cases[] = {
      {"header lines without end", "X-Filler: " + std::string(1000, 'a') + "\r\n",
       std::chrono::milliseconds(0)},
      {"a header line now and then", "X-Slow: a\r\n", std::chrono::milliseconds(200)},
  };
  for (const Case& c : cases) {
    Raw raw(board_->Port());
    ASSERT_TRUE(raw.Connected());
    ASSERT_TRUE(raw.Send("GET /api/scores HTTP/1.1\r\nHost: x\r\n"));
    // Sent until the board answers or closes (a send fails): some 64 MB, or 8 s, at most.
    bool cut = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    for (int i = 0; i < 64'000 && !cut && std::chrono::steady_clock::now() < until; ++i) {
      cut = !raw.Send(c.line) || raw.Closing();
      std::this_thread::sleep_for(c.pause);
    }
    EXPECT_TRUE(cut) << c.name;
  }
  EXPECT_EQ(Get("/api/scores").first, 200);
}

TEST_F(BoardServed, BoundsSubmissionsFromOneAddress) {
  BoardSettings settings;
  settings.perClient = 3;
  Start(settings);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Post("junk").first, 422) << i;
  auto r = Client().Post("/api/games", test::Record(test::kOneGame), "text/plain");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 429);
  EXPECT_NE(r->body.find("more than 3 submissions in a minute"), std::string::npos) << r->body;
  const int wait = std::stoi(r->get_header_value("Retry-After"));
  EXPECT_GE(wait, 1);
  EXPECT_LE(wait, 60);
  // Reading is not bounded.
  EXPECT_EQ(Get("/api/scores").first, 200);
}

// One machine, one client: an IPv4 address, or an IPv6 address's /64 network.
TEST(BoardClients, AreAddressesOrTheirNetworks) {
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"192.0.2.7", "192.0.2.7"},
      {"::1", "::/64"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::9", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::9", "2001:db8:1:3::/64"},
      {"::ffff:192.0.2.7", "::ffff:192.0.2.7"},
      {"not an address", "not an address"},
  };
  for (const auto& [address, client] : cases) EXPECT_EQ(ClientOf(address), client) << address;
}

// With the bound on one address, that address's slow clients hold a quarter of the requests
// served at once at most: more from it are answered 429 at once, and another address is served.
TEST_F(BoardServed, KeepsOneAddressFromHoldingEveryConnection) {
  BoardSettings settings;
  settings.perClient = 30;
  settings.connections = 8;
  settings.requestTime = std::chrono::seconds(20);
  Start(settings);
  std::vector<std::unique_ptr<Raw>> slow;
  int refused = 0;
  for (int i = 0; i < 8; ++i) {
    slow.push_back(std::make_unique<Raw>(board_->Port()));
    ASSERT_TRUE(slow.back()->Connected());
    slow.back()->Send("GET /api/scores HTTP/1.1\r\nHost: x\r\n");
  }
  for (auto& raw : slow) {
    std::string answer = raw->Answer(0.5);
    if (answer.empty()) continue;
    EXPECT_NE(answer.find("HTTP/1.1 429 "), std::string::npos) << answer;
    EXPECT_NE(answer.find("too many connections at once"), std::string::npos) << answer;
    ++refused;
  }
  EXPECT_EQ(refused, 6);
  Raw other(board_->Port(), "127.0.0.2");
  ASSERT_TRUE(other.Connected());
  other.Send("GET /api/scores HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const std::string answer = other.Answer(3);
  EXPECT_EQ(answer.substr(0, 13), "HTTP/1.1 200 ") << answer;
}

// Sixteen clients send 40 recordings at once, each several times: each is stored once, and
// exactly one client hears 201 for it.
TEST_F(BoardServed, ManyClientsAtOnceLoseNothingAndDoubleNothing) {
  Start();
  const std::string one = test::Record(test::kOneGame);
  constexpr int kRecordings = 40, kClients = 16, kEach = 10;
  std::atomic<int> created{0}, repeated{0}, other{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", board_->Port());
      client.set_read_timeout(60, 0);
      client.set_tcp_nodelay(true);
      for (int k = 0; k < kEach; ++k) {
        auto r = client.Post("/api/games", Variant(one, (c * 7 + k) % kRecordings), "text/plain");
        int s = r ? r->status : 0;
        (s == 201 ? created : s == 200 ? repeated : other)++;
      }
    });
  }
  for (auto& t : clients) t.join();
  std::set<int> sent;
  for (int c = 0; c < kClients; ++c)
    for (int k = 0; k < kEach; ++k) sent.insert((c * 7 + k) % kRecordings);
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(created.load(), static_cast<int>(sent.size()));
  EXPECT_EQ(created + repeated, kClients * kEach);
  auto [status, scores] = Get("/api/scores?limit=1000");
  EXPECT_EQ(scores["scores"].size(), sent.size());
}

TEST_F(BoardServed, ThePageShowsBothTablesAndTheSite) {
  test::TempDir site;
  test::WriteWhole(site / "index.html", "<!DOCTYPE html><title>the game</title>\n");
  test::WriteWhole(site / "manifest.webmanifest", "{\"name\": \"the game\"}\n");
  BoardSettings settings;
  settings.site = site.Path().string();
  Start(settings);
  // Initials that are markup.
  std::string driving = test::kTwoGames;
  driving.replace(driving.find("ABC"), 3, "<&\\\"");
  auto [status, body] = Post(test::Record(driving));
  ASSERT_EQ(status, 201) << body;
  ASSERT_EQ(body["games"][0]["initials"], "<&\"");
  auto page = Client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  const std::string& html = page->body;
  EXPECT_NE(html.find("<h2>Players</h2>"), std::string::npos);
  EXPECT_NE(html.find("<h2>Bots</h2>"), std::string::npos);
  EXPECT_NE(html.find("<td>&lt;&amp;&quot;</td>"), std::string::npos) << html;
  EXPECT_EQ(html.find("<&"), std::string::npos);
  for (const json& g : body["games"]) {
    const std::string recording = "/api/games/" + g["id"].dump() + "/recording";
    EXPECT_NE(html.find("<a href=\"play/index.html#watch=" + recording + "\">watch</a>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<a href=\"" + recording + "\">recording</a>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"n\">" + g["score"].dump() + "</td>"), std::string::npos);
  }
  EXPECT_NE(html.find("no sound, single fire"), std::string::npos);
  EXPECT_NE(html.find("no sound, continuous fire"), std::string::npos);
  EXPECT_NE(html.find("<a href=\"play/\">Play</a>"), std::string::npos);
  // The site under /play/, its own folder: the game's page, its files with their types.
  for (const char* path : {"/play/", "/play/index.html"}) {
    auto game = Client().Get(path);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->status, 200) << path;
    EXPECT_EQ(game->body, test::ReadWhole(site / "index.html")) << path;
  }
  auto manifest = Client().Get("/play/manifest.webmanifest");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->get_header_value("Content-Type"), "application/manifest+json");
  auto bare = Client().Get("/play");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, 302);
  EXPECT_EQ(bare->get_header_value("Location"), "/play/");
  EXPECT_EQ(Client().Get("/index.html")->status, 404);
  // A name cut short by a NUL byte is no file of the site, under whatever type its end gives.
  auto cut = Client().Get("/play/index.html%00.js");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->status, 404);
  EXPECT_NE(cut->body, test::ReadWhole(site / "index.html"));
}

}  // namespace
}  // namespace zorb::board
