#include "app/WindowFile.h"

#include <sys/stat.h>

#include <charconv>
#include <chrono>

#include "app/SafeFile.h"

namespace zorb {

namespace {

// Compared as a whole line, number included, so a text headed 'zorbling window 2' is refused
// before its fields are looked at.
constexpr std::string_view kHeader = "zorbling window 1";
// More than any file of this version holds.
constexpr std::size_t kMaxBytes = 1024;
constexpr int kMaxCoordinate = 1'000'000;
constexpr int kMaxSize = 100'000;

struct Field {
  const char* name;
  int WindowPlace::*value;
  int low, high;
};
// The rows are in file order and the parser expects that order: moving one makes files already
// written unreadable.
constexpr Field kFields[] = {
    {"x", &WindowPlace::x, -kMaxCoordinate, kMaxCoordinate},
    {"y", &WindowPlace::y, -kMaxCoordinate, kMaxCoordinate},
    {"width", &WindowPlace::width, 1, kMaxSize},
    {"height", &WindowPlace::height, 1, kMaxSize},
};

// Takes the next line off text (without its newline); empty at the end.
std::string_view NextLine(std::string_view& text) {
  std::size_t nl = text.find('\n');
  std::string_view line = text.substr(0, nl);
  // Without the npos case nl + 1 would wrap to 0 and an unended last line would never be taken
  // off.
  text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  return line;
}

// "NAME VALUE" with VALUE a whole number from low to high.
bool ReadField(std::string_view line, const char* name, int low, int high, int& value,
               std::string& why) {
  std::string_view want = name;
  // The size test comes before the index it protects; the space keeps 'x' from matching a line
  // such as 'xy 5'.
  if (line.substr(0, want.size()) != want || line.size() <= want.size() ||
      line[want.size()] != ' ') {
    why = "no line '" + std::string(name) + " N' where it should be";
    return false;
  }
  std::string_view number = line.substr(want.size() + 1);
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // A number too large for int sets ec, and '12px' leaves end short of the line's end. A number
  // outside the range is already stored in value by now, so callers drop the result on false.
  if (ec != std::errc() || end != number.data() + number.size() || value < low || value > high) {
    why = std::string(name) + " needs a whole number from " + std::to_string(low) + " to " +
          std::to_string(high);
    return false;
  }
  return true;
}

}  // namespace

std::string WindowPlaceText(const WindowPlace& place) {
  std::string text = std::string(kHeader) + "\n";
  for (const Field& f : kFields)
    text += std::string(f.name) + " " + std::to_string(place.*f.value) + "\n";
  return text + "fullscreen " + (place.fullscreen ? "1" : "0") + "\n";
}

std::optional<WindowPlace> ParseWindowPlace(std::string_view text, std::string& why) {
  if (NextLine(text) != kHeader) {
    why = "it does not begin with '" + std::string(kHeader) + "'";
    return std::nullopt;
  }
  WindowPlace place;
  for (const Field& f : kFields)
    if (!ReadField(NextLine(text), f.name, f.low, f.high, place.*f.value, why)) return std::nullopt;
  int full = 0;
  if (!ReadField(NextLine(text), "fullscreen", 0, 1, full, why)) return std::nullopt;
  place.fullscreen = full == 1;
  // NextLine took the last newline too, so even one more blank line is refused.
  if (!text.empty()) {
    why = "it goes on after its last line";
    return std::nullopt;
  }
  return place;
}

namespace {

// What a writer of this file leaves in its temporary file when it is killed: the whole text.
bool IsWindowText(std::string_view text) {
  std::string why;
  return ParseWindowPlace(text, why).has_value();
}

}  // namespace

WindowFileRead ReadWindowFile(const std::string& path, WindowPlace& place, std::string& why) {
  // The file is the name itself: a link there may point at anything, and is left alone.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    why = "it is a symbolic link";
    return WindowFileRead::kBad;
  }
  std::string text;
  switch (ReadFileUpTo(path, kMaxBytes, text, why)) {
    case FileRead::kOk:
      break;
    case FileRead::kMissing:
      return WindowFileRead::kMissing;
    case FileRead::kNotAFile:
    case FileRead::kFailed:
      return WindowFileRead::kBad;
  }
  if (text.size() > kMaxBytes) {
    why = "it is larger than such a file can be";
    return WindowFileRead::kBad;
  }
  std::optional<WindowPlace> parsed = ParseWindowPlace(text, why);
  if (!parsed) return WindowFileRead::kBad;
  place = *parsed;
  return WindowFileRead::kOk;
}

bool WriteWindowFile(const std::string& path, const WindowPlace& place, std::string& why) {
  // Only a window file, or nothing, is replaced: whatever else stands there (a file of another
  // kind, one that cannot be read, a link to anywhere) may be someone's, and stays as it is.
  WindowPlace old;
  std::string notOurs;
  if (ReadWindowFile(path, old, notOurs) == WindowFileRead::kBad) {
    why = notOurs + ", and it is left as it is";
    return false;
  }
  // As the high-score table is written, without its lock: two programs that end at once each
  // write a whole file, and the last one stays. A link that appears meanwhile is replaced by the
  // file, never followed.
  if (!MakeFolders(FolderOf(path), why)) return false;
  RemoveStaleTemporaries(path, std::chrono::minutes(1), {kMaxBytes, IsWindowText});
  return WriteFileAtomically(path, WindowPlaceText(place), why, Links::kRefuse);
}

}  // namespace zorb
