/*
 * Turns the board's command line into a BoardOptions, and supplies the help text and the default
 * database path. ParseBoardOptions goes through the arguments once, left to right, and hands
 * values to Listen and WholeNumber, which write a setting only after the value has passed and
 * otherwise put the reason in error. The first fault ends the parse with nothing returned. An
 * option left out keeps the default from BoardSettings; db then stays empty, as the parser does
 * not call DefaultDatabase itself.
 */
#include "board/BoardOptions.h"

#include <charconv>
#include <cstdlib>
#include <set>

#include "console/TextEscapes.h"

namespace zorb::board {

namespace {

template <typename Int>
bool WholeNumber(Int& out, const std::string& option, const std::string& value, Int lo, Int hi,
                 std::string& error) {
  Int n = 0;
  auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  // from_chars stops at the first character that does not fit, so p must have reached the end:
  // "12x" is refused, as are " 12" and "+12". A number too large for Int comes back in ec.
  if (value.empty() || ec != std::errc() || p != value.data() + value.size() || n < lo || n > hi) {
    error = option + " needs a whole number from " + std::to_string(lo) + " to " +
            std::to_string(hi) + ", not '" + Printable(value) + "'";
    return false;
  }
  out = n;
  return true;
}

// ADDRESS:PORT, the address in brackets when it is IPv6 ([::1]:8438).
bool Listen(BoardSettings& s, const std::string& value, std::string& error) {
  const std::string shape =
      "--listen needs ADDRESS:PORT (127.0.0.1:8438, [::1]:8438), not '" + Printable(value) + "'";
  // The last colon divides address from port: "[::1]:8438" gives "[::1]" and "8438".
  std::size_t colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    error = shape;
    return false;
  }
  std::string host = value.substr(0, colon);
  if (host.front() == '[') {
    // Fewer than three characters would leave nothing between the brackets, as in "[]:80".
    if (host.size() < 3 || host.back() != ']') {
      error = shape;
      return false;
    }
    // The brackets belong to the notation only; the host is kept as "::1".
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    // Without brackets, "::1:8438" could be an address alone or an address and a port, so it is
    // refused.
    error = shape;
    return false;
  }
  int port = 0;
  // A value ending in its colon passes an empty string here, which WholeNumber refuses. Port 0 is
  // let through, since it asks for any free port.
  if (!WholeNumber(port, std::string("the port of --listen"), value.substr(colon + 1), 0, 65535,
                   error))
    return false;
  s.host = host;
  s.port = port;
  return true;
}

}  // namespace

std::string BoardUsage() {
  // The defaults here are plain text, not taken from BoardSettings, so a change there must be
  // repeated here: 8388608 is its 8 << 20.
  return "Usage: zorbling-board [--db FILE | --db postgresql://...] [--listen ADDRESS:PORT]\n"
         "                      [--per-client N] [--max-run-steps N] [--max-bytes N] [--site DIR]\n"
         "A score board for ZORBLING: every game sent to it is replayed before it is kept.\n"
         "\n"
         "  --db FILE            keep the board in this SQLite file (default:\n"
         "                       $XDG_STATE_HOME/zorbling/board.sqlite)\n"
         "  --db postgresql://USER@HOST/DATABASE\n"
         "                       keep it in a PostgreSQL database, which several boards may\n"
         "                       share (a password comes from libpq's own means, ~/.pgpass)\n"
         "  --listen ADDRESS:PORT\n"
         "                       where to answer (default 127.0.0.1:8438; port 0: any free one)\n"
         "  --per-client N       take at most N submissions a minute from one address\n"
         "                       (default: no bound)\n"
         "  --max-run-steps N    refuse a recording that runs more than N polls and passes\n"
         "                       (default 20000000)\n"
         "  --max-bytes N        refuse a recording larger than N bytes (default 8388608)\n"
         "  --site DIR           serve the browser build's site from DIR, so that its page can\n"
         "                       send games here and the board's page can link to watching\n"
         "  --help, --version    print this, or the version, and exit\n"
         "\n"
         "Interface: POST /api/games (a recording), GET /api/scores?table=players|bots&limit=N,\n"
         "GET /api/games/ID/recording, and the page at /.\n"
         "Exit status: 0 stopped by SIGINT, SIGTERM or SIGHUP; 1 the address cannot be used;\n"
         "2 a wrong command line; 3 the database cannot be opened or used.\n";
}

std::string DefaultDatabase() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A variable that is set but empty counts as unset; otherwise the path would start at the root,
  // as /zorbling/board.sqlite.
  if (state && *state) return std::string(state) + "/zorbling/board.sqlite";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/state/zorbling/board.sqlite";
  return "";
}

std::optional<BoardOptions> ParseBoardOptions(const std::vector<std::string>& args,
                                              std::string& error) {
  BoardOptions o;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      // Parsing goes on, so a wrong argument after --help still fails the whole command line.
      o.help = true;
      continue;
    }
    if (a == "--version") {
      o.version = true;
      continue;
    }
    static const std::set<std::string> kValued = {
        "--db", "--listen", "--per-client", "--max-run-steps", "--max-bytes", "--site"};
    if (!kValued.count(a)) {
      error = "unknown option '" + Printable(a) + "' (--help lists them)";
      return std::nullopt;
    }
    if (!seen.insert(a).second) {
      error = a + " is given twice";
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      error = a + " needs a value";
      return std::nullopt;
    }
    // Moves i past the value, so the loop does not read it as an option, even if it starts with
    // dashes.
    const std::string& v = args[++i];
    bool ok = true;
    if (a == "--db") {
      // An empty db means the default file, so an empty value would otherwise pass for an option
      // not given.
      ok = !v.empty();
      if (!ok) error = "--db needs a file name or a postgresql:// URL, not ''";
      o.db = v;
    } else if (a == "--listen") {
      ok = Listen(o.settings, v, error);
    } else if (a == "--per-client") {
      // The least is 1: no bound, which is 0 in the settings, comes from leaving the option out.
      ok = WholeNumber(o.settings.perClient, a, v, 1, 1'000'000, error);
    } else if (a == "--max-run-steps") {
      // The type is named because the plain literals would make the compiler deduce conflicting
      // types for Int.
      ok = WholeNumber<std::int64_t>(o.settings.maxRunSteps, a, v, 1, 1'000'000'000'000, error);
    } else if (a == "--max-bytes") {
      ok = WholeNumber<std::size_t>(o.settings.maxBytes, a, v, 1, std::size_t{256} << 20, error);
    } else if (a == "--site") {
      ok = !v.empty();
      if (!ok) error = "--site needs a folder, not ''";
      o.settings.site = v;
    }
    if (!ok) return std::nullopt;
  }
  return o;
}

}  // namespace zorb::board
