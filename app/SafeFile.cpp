#include "app/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "app/Signals.h"
#include "console/Crc32.h"

namespace zorb {

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool MakeFolders(const std::string& folder, std::string& why) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    std::string part = folder.substr(0, at);
    struct stat st {};
    if (::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (::mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
    why = "cannot create " + part + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = folder + " is not a folder";
    return false;
  }
  return true;
}

FileRead ReadFileUpTo(const std::string& path, std::size_t limit, std::string& text,
                      std::string& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // No such file, or no such folder (a file stands where a folder of the path should be).
    if (errno == ENOENT || errno == ENOTDIR) return FileRead::kMissing;
    why = std::strerror(errno);
    return FileRead::kNotAFile;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
    return FileRead::kNotAFile;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return FileRead::kMissing;
    why = std::strerror(errno);
    return FileRead::kFailed;
  }
  text.assign(limit + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      ::close(fd);
      return FileRead::kFailed;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  return FileRead::kOk;
}

std::string StateFilePath(std::string_view name) {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/zorbling/" + std::string(name);
  const char* home = std::getenv("HOME");
  if (home && home[0]) return std::string(home) + "/.local/state/zorbling/" + std::string(name);
  return {};
}

namespace {

std::string Reason() { return std::strerror(errno); }

// The file the quitting signals put in place: plain data for the signal owner's handler.
char gSignalTemp[PATH_MAX];
char gSignalTarget[PATH_MAX];
volatile sig_atomic_t gSignalArmed = 0;
volatile sig_atomic_t gSignalRemoves = 0;  // the signal removes the file rather than renaming it
// The file whose names those are, so that another file committed or abandoned meanwhile (a
// screenshot, the high-score table) leaves the handler armed. Not read by the handler.
const ReplacingFile* gSignalFile = nullptr;

// Run by the signal owner when a quitting signal ends the process.
void PutInPlaceOnQuit() {
  if (gSignalArmed && gSignalRemoves)
    unlink(gSignalTemp);
  else if (gSignalArmed)
    rename(gSignalTemp, gSignalTarget);
  gSignalArmed = 0;
}

// Flushes the folder's entry for the renamed file to the disk, so that the rename itself
// survives a crash of the machine. A folder that cannot be opened or synced changes nothing:
// the file is in place either way.
void SyncFolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The longest name a folder entry can have.
constexpr std::size_t kNameMax = NAME_MAX;
// What a temporary file's name adds to the target's: a dot before it, ".XXXXXX" after it.
constexpr std::size_t kTemporaryAdds = 8;

std::pair<std::string, std::string> Split(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The start of the names of path's temporary files: ".NAME.", with NAME cut short so that the
// whole name, with the six characters mkstemp adds, still fits a folder entry.
std::string TemporaryPrefix(const std::string& name) {
  std::size_t keep = std::min(name.size(), kNameMax - kTemporaryAdds);
  return "." + name.substr(0, keep) + ".";
}

std::string TemporaryPattern(const std::string& target) {
  auto [folder, name] = Split(target);
  return folder + TemporaryPrefix(name) + "XXXXXX";
}

}  // namespace

ReplacingFile::~ReplacingFile() { Abandon(); }

void ReplacingFile::Disarm() {
  if (gSignalFile != this) return;
  gSignalArmed = 0;
  gSignalFile = nullptr;
  if (SignalOwner* signals = SignalOwner::Current()) signals->OnQuit(nullptr);
}

bool ReplacingFile::Open(const std::string& path, std::string& why, Links links) {
  Abandon();
  if (path.empty()) {
    why = "no file name given";
    return false;
  }
  struct stat st {};
  if (links == Links::kRefuse && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    why = "it is a symbolic link";
    return false;
  }
  // Replace what a link points to, and keep the link; a name not to be followed is replaced
  // as it is, and a rename over a link that appears meanwhile replaces the link itself.
  target_ = links == Links::kFollow ? WrittenPath(path) : path;
  bool exists = stat(target_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    why = Reason();
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
    return false;
  }
  mode_t mode = 0;  // the permissions the target keeps, or a new file's
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  std::string temp = TemporaryPattern(target_);
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    why = Reason();
    return false;
  }
  // The temporary file has the target's permissions from the start, so that a signal that
  // renames it into place before the commit leaves them right too.
  if (fchmod(fd, mode) == 0) file_ = fdopen(fd, "w");
  if (!file_) {
    why = Reason();
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  temp_ = temp;
  return true;
}

void ReplacingFile::ArmQuitSignals(bool removes) {
  SignalOwner* signals = SignalOwner::Current();
  if (!signals || !file_ || temp_.size() >= PATH_MAX || target_.size() >= PATH_MAX) return;
  if (gSignalFile == this && gSignalArmed) {
    // Armed for this file already: only what the signal does changes, in one store.
    gSignalRemoves = removes;
    return;
  }
  gSignalArmed = 0;
  gSignalFile = this;
  std::memcpy(gSignalTemp, temp_.c_str(), temp_.size() + 1);
  std::memcpy(gSignalTarget, target_.c_str(), target_.size() + 1);
  gSignalRemoves = removes;
  gSignalArmed = 1;
  signals->OnQuit(PutInPlaceOnQuit);
}

void ReplacingFile::RenameOnQuitSignals() { ArmQuitSignals(false); }

void ReplacingFile::RemoveOnQuitSignals() { ArmQuitSignals(true); }

bool ReplacingFile::Commit(std::string& why) {
  if (!file_) {
    Disarm();
    why = "the file is not open";
    return false;
  }
  // The quitting signals stay armed until the rename is done: one that comes during the flush
  // or the sync still puts the file in place, and one after the rename finds no temporary file.
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  if (ok) ok = fsync(fileno(file_)) == 0;
  if (!ok) why = Reason();
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    why = Reason();
  }
  file_ = nullptr;
  if (ok && std::rename(temp_.c_str(), target_.c_str()) != 0) {
    ok = false;
    why = Reason();
  }
  Disarm();
  if (ok) SyncFolderOf(target_);
  if (!ok) unlink(temp_.c_str());
  temp_.clear();
  return ok;
}

void ReplacingFile::Abandon() {
  Disarm();
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

std::string WrittenPath(const std::string& path) {
  // Each link's target, read relative to the link's folder, until a name that is no link: the
  // file a rename over it replaces, whether or not it exists yet. A loop of links stays the
  // name given, which the write then reports.
  constexpr int kMostLinks = 40;
  std::string at = path;
  for (int hops = 0; hops < kMostLinks; ++hops) {
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    char target[PATH_MAX];
    ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
    if (n <= 0) return path;
    std::string to(target, static_cast<std::size_t>(n));
    at = to[0] == '/' ? to : Split(at).first + to;
  }
  return path;
}

std::string SideName(const std::string& path, std::string_view suffix) {
  auto [folder, name] = Split(path);
  if (name.size() + suffix.size() <= kNameMax) return path + std::string(suffix);
  // Cut short, with the whole name's checksum, so that two long names that start alike still
  // have side files of their own.
  char sum[10];
  std::snprintf(sum, sizeof sum, "~%08x", static_cast<unsigned>(Crc32(name)));
  std::size_t keep = kNameMax - suffix.size() - (sizeof sum - 1);
  return folder + name.substr(0, keep) + sum + std::string(suffix);
}

namespace {

// Whether the entry name in dir is a temporary file of this user's, older than before, that
// holds nothing or a whole text content recognises. The file is looked at through a descriptor
// that follows no link and waits for no writer, so that nothing else is read or held.
bool IsStaleTemporary(int dir, const char* name, time_t before, const TemporaryContent& content,
                      struct stat& seen) {
  int fd = openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  bool ours = fstat(fd, &seen) == 0 && S_ISREG(seen.st_mode) && seen.st_uid == geteuid() &&
              seen.st_mtime <= before && seen.st_nlink == 1 &&
              static_cast<std::size_t>(seen.st_size) <= content.maxBytes;
  if (ours && seen.st_size > 0) {
    std::string text(content.maxBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
      ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    ours = got <= content.maxBytes && content.whole(text);
  }
  close(fd);
  return ours;
}

}  // namespace

int RemoveStaleTemporaries(const std::string& path, std::chrono::seconds age,
                           const TemporaryContent& content) {
  auto [folder, name] = Split(path);
  std::string prefix = TemporaryPrefix(name);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  time_t before = time(nullptr) - static_cast<time_t>(age.count());
  while (dirent* e = readdir(dir)) {
    std::string_view entry = e->d_name;
    if (entry.size() != prefix.size() + 6 || entry.substr(0, prefix.size()) != prefix) continue;
    // The six characters mkstemp makes unique are ASCII letters and digits.
    bool unique = std::all_of(
        entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        });
    struct stat seen {};
    struct stat now {};
    if (!unique || !IsStaleTemporary(dirfd(dir), e->d_name, before, content, seen)) continue;
    // Still the file that was looked at, not one put under its name meanwhile.
    if (fstatat(dirfd(dir), e->d_name, &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != seen.st_dev || now.st_ino != seen.st_ino)
      continue;
    if (unlinkat(dirfd(dir), e->d_name, 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& why,
                         Links links) {
  ReplacingFile file;
  if (!file.Open(path, why, links)) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.File()) != bytes.size()) {
    why = Reason();
    return false;
  }
  return file.Commit(why);
}

}  // namespace zorb
