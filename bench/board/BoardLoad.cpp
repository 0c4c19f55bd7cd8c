// zorbling_board_load: sends recordings to a score board on this machine from many clients at
// once and measures what it answers: verified submissions a second and each one's latency.
//
//   zorbling_board_load --port N [--clients 16] [--seconds 120] FILE...
//
// Each file is sent once (POST /api/games), by whichever client is free next; every client
// keeps one connection to 127.0.0.1:N. No new submission starts once --seconds have passed,
// and no request may take longer than 60 s. Prints one JSON line: how many were sent, how
// many the board verified and kept (201), knew already (200), refused (4xx) or failed on
// (anything else, or no answer), the seconds from the first request to the last answer, the
// verified submissions and game passes a second, the median, 99th percentile and longest
// latency of the verified ones in milliseconds, and the longest of the clients' first requests
// (which include connecting).
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int Usage(const char* why) {
  std::fprintf(stderr,
               "zorbling_board_load: %s\n"
               "Usage: zorbling_board_load --port N [--clients N] [--seconds N] FILE...\n",
               why);
  return 2;
}

bool Number(const char* text, int lo, int hi, int& out) {
  try {
    std::size_t used = 0;
    int n = std::stoi(text, &used);
    if (text[used] != '\0' || n < lo || n > hi) return false;
    out = n;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0, clients = 16, seconds = 120;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool valued = a == "--port" || a == "--clients" || a == "--seconds";
    if (valued && i + 1 >= argc) return Usage("an option needs its value");
    if (a == "--port") {
      if (!Number(argv[++i], 1, 65535, port)) return Usage("--port needs 1 to 65535");
    } else if (a == "--clients") {
      if (!Number(argv[++i], 1, 256, clients)) return Usage("--clients needs 1 to 256");
    } else if (a == "--seconds") {
      if (!Number(argv[++i], 1, 3600, seconds)) return Usage("--seconds needs 1 to 3600");
    } else if (a.starts_with("--")) {
      return Usage("unknown option");
    } else {
      files.push_back(a);
    }
  }
  if (port == 0 || files.empty()) return Usage("give --port and at least one recording");

  std::vector<std::string> bodies;
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    if (!in) return Usage(("cannot read " + f).c_str());
    bodies.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::atomic<std::size_t> next{0};
  std::mutex m;
  std::vector<double> latencies;  // of the verified ones, in ms
  double firstMax = 0;            // the longest of each client's first request, which connects
  long created = 0, repeated = 0, refused = 0, failed = 0, passes = 0;
  std::string firstProblem;
  const Clock::time_point start = Clock::now();
  const Clock::time_point stopTaking = start + std::chrono::seconds(seconds);

  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      // The library writes a request's head and body apart: without this the body waits for
      // the board's delayed acknowledgement of the head, some 40 ms.
      client.set_tcp_nodelay(true);
      client.set_connection_timeout(10, 0);
      client.set_read_timeout(60, 0);
      client.set_write_timeout(60, 0);
      for (bool first = true;; first = false) {
        std::size_t i = next++;
        if (i >= bodies.size() || Clock::now() >= stopTaking) break;
        Clock::time_point t0 = Clock::now();
        auto res = client.Post("/api/games", bodies[i], "text/plain");
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        std::lock_guard lock(m);
        if (first) firstMax = std::max(firstMax, ms);
        if (!res) {
          ++failed;
          if (firstProblem.empty())
            firstProblem = files[i] + ": " + httplib::to_string(res.error());
          continue;
        }
        if (res->status == 201) {
          ++created;
          latencies.push_back(ms);
          auto answer = nlohmann::json::parse(res->body, nullptr, false);
          if (!answer.is_discarded() && answer.contains("games"))
            for (const auto& g : answer["games"]) passes += g.value("passes", 0L);
        } else if (res->status == 200) {
          ++repeated;
        } else {
          ++(res->status < 500 ? refused : failed);
          if (firstProblem.empty())
            firstProblem = files[i] + ": " + std::to_string(res->status) + " " + res->body;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  std::sort(latencies.begin(), latencies.end());
  nlohmann::json out = {
      {"sent", created + repeated + refused + failed},
      {"created", created},
      {"repeated", repeated},
      {"refused", refused},
      {"failed", failed},
      {"seconds", elapsed},
      {"per_second", static_cast<double>(created) / elapsed},
      {"passes_per_second", static_cast<double>(passes) / elapsed},
      {"median_ms", Percentile(latencies, 0.5)},
      {"p99_ms", Percentile(latencies, 0.99)},
      {"max_ms", latencies.empty() ? 0.0 : latencies.back()},
      {"first_max_ms", firstMax},
      {"first_problem", firstProblem},
  };
  std::puts(out.dump().c_str());
  return failed == 0 && refused == 0 ? 0 : 1;
}
