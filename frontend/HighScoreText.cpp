/*
 * Turns the ten-entry table into text and back, and decides where a new score goes. Writing
 * escapes the initials so that an entry stays on one line; reading is strict and yields either a
 * complete table or the starting one with a reason. Scores are compared as text, which needs every
 * score text to have the same eight-character form, and both placing and reading rely on the order
 * best first.
 */
#include "frontend/HighScoreText.h"

#include <charconv>

#include "console/TextEscapes.h"

namespace zorb {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters that stand for themselves between the quotes.
bool IsPlain(unsigned char c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\'; }

void AppendInitials(std::string& out, std::string_view initials) {
  out += '"';
  for (char ch : initials) {
    // Unsigned, so that codes above 127 are not negative when compared or written as hex.
    auto c = static_cast<unsigned char>(ch);
    if (IsPlain(c)) {
      out += ch;
    } else if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else {
      out += "\\x";
      AppendHexByte(out, c);
    }
  }
  out += '"';
}

// Reads "..." holding at most three characters; fills them up with blanks to three.
bool ParseInitials(std::string_view text, std::string& initials, std::string& why) {
  // The size test comes first: it keeps front and back off an empty text and stops a lone quote
  // from counting as both ends.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
    why = "the initials are not in double quotes";
    return false;
  }
  text = text.substr(1, text.size() - 2);
  initials.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      if (i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
        initials += text[++i];
      } else if (i + 3 < text.size() && text[i + 1] == 'x' && HexDigitValue(text[i + 2]) >= 0 &&
                 HexDigitValue(text[i + 3]) >= 0) {
        // For example, \x82 gives 8 * 16 + 2 = 130.
        initials += static_cast<char>(HexDigitValue(text[i + 2]) * 16 + HexDigitValue(text[i + 3]));
        i += 3;
      } else {
        why = "the initials hold an escape other than \\\", \\\\ and \\xHH";
        return false;
      }
    } else if (IsPlain(c)) {
      initials += static_cast<char>(c);
    } else {
      why = "the initials hold a character that must be written as \\xHH";
      return false;
    }
    // Counts decoded characters, so an escape of four characters is still one initial.
    if (initials.size() > 3) {
      why = "more than three initials";
      return false;
    }
  }
  initials.resize(3, ' ');
  return true;
}

}  // namespace

HighScoreTable StartingHighScores() {
  HighScoreTable t;
  for (int i = 1; i <= 10; ++i) t[i] = HighScoreEntry{"   ", " 0000000"};
  return t;
}

bool IsScoreText(std::string_view text) {
  if (text.size() != 8) return false;
  for (std::size_t i = 1; i < 8; ++i)
    if (!IsDigit(text[i])) return false;
  // A blank sorts below the digits, so " 9999999" stays below "10000000". A leading 0 is refused
  // because "00000001" would sort above both " 9999999" and its own blank-led form.
  return text[0] == ' ' || (text[0] >= '1' && text[0] <= '9');
}

// The strict comparison puts a tie last: with scores 500, 300, 300 and then zeros, a new 300 takes
// place 4. It expects a sorted table.
int PlaceFor(const HighScoreTable& table, std::string_view scoreText) {
  for (int p = 1; p <= 10; ++p)
    if (table[p].ScoreText < scoreText) return p;
  return 0;
}

int InsertHighScore(HighScoreTable& table, const HighScoreEntry& entry) {
  int p = PlaceFor(table, entry.ScoreText);
  if (p == 0) return 0;
  // Runs from the bottom up so that no entry is overwritten before it is copied: for p = 8, entry
  // 9 goes to 10, then 8 to 9. For p = 10 nothing moves.
  for (int i = 9; i >= p; --i) table[i + 1] = table[i];
  table[p] = entry;
  return p;
}

std::string HighScoreText(const HighScoreTable& table) {
  std::string out(kHighScoreFormat);
  out += ' ';
  out += std::to_string(kHighScoreVersion);
  out += '\n';
  for (int i = 1; i <= 10; ++i) {
    out += table[i].ScoreText;
    out += ' ';
    AppendInitials(out, table[i].Initials);
    out += '\n';
  }
  return out;
}

HighScoreParse ParseHighScoreText(std::string_view text) {
  HighScoreParse r;
  auto bad = [&r](int line, std::string why) {
    r.result = HighScoreParse::kBad;
    r.table = StartingHighScores();
    r.why = line > 0 ? "line " + std::to_string(line) + ": " + why : why;
    return r;
  };
  if (text.empty()) return bad(0, "the file is empty");
  // A first line with the format's name and a version other than this one is a table of
  // another version, whatever follows it and however long it is: left for the program that
  // knows it.
  std::string_view first = text.substr(0, text.find('\n'));
  if (first.size() > kHighScoreFormat.size() + 1 &&
      first.substr(0, kHighScoreFormat.size()) == kHighScoreFormat &&
      first[kHighScoreFormat.size()] == ' ' && IsDigit(first[kHighScoreFormat.size() + 1])) {
    std::string_view v = first.substr(kHighScoreFormat.size() + 1);
    int version = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), version);
    // A number too large for int, or one with other characters after it, also counts as another
    // version.
    if (ec != std::errc() || p != v.data() + v.size() || version != kHighScoreVersion) {
      r.result = HighScoreParse::kUnknownVersion;
      std::string shown(v.substr(0, kHighScoreLineMax));
      if (v.size() > shown.size()) shown += "...";
      r.why = "a table of version " + shown + ", which this program does not know";
      return r;
    }
  }
  if (text.size() > kHighScoreTextMax) return bad(0, "the file is larger than a table can be");

  HighScoreTable table = StartingHighScores();
  int line = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without its line feed is refused, which catches a text cut off in the middle of
    // a line.
    if (end == std::string_view::npos) return bad(line + 1, "the line does not end");
    std::string_view l = text.substr(at, end - at);
    at = end + 1;
    ++line;
    if (l.size() > kHighScoreLineMax) return bad(line, "the line is too long");
    if (line == 1) {
      // The version was read above; what is left is the format's name and version 1.
      if (l.substr(0, kHighScoreFormat.size()) != kHighScoreFormat ||
          l.size() < kHighScoreFormat.size() + 2 || l[kHighScoreFormat.size()] != ' ' ||
          !IsDigit(l[kHighScoreFormat.size() + 1]))
        return bad(line, "not a high-score table");
      continue;
    }
    if (line > 11) return bad(line, "more than ten entries");
    if (l.size() < 9 || !IsScoreText(l.substr(0, 8)) || l[8] != ' ')
      return bad(line, "the score is not a blank and 7 digits, nor 8 digits");
    HighScoreEntry& e = table[line - 1];
    e.ScoreText = std::string(l.substr(0, 8));
    std::string why;
    if (!ParseInitials(l.substr(9), e.Initials, why)) return bad(line, why);
    if (line > 2 && table[line - 2].ScoreText < e.ScoreText)
      return bad(line, "the score is greater than the one above it");
  }
  if (line < 11) return bad(line + 1, "fewer than ten entries");
  r.result = HighScoreParse::kOk;
  r.table = table;
  return r;
}

}  // namespace zorb
