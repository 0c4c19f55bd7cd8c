#include "app/SafeFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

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

std::string StateFilePath(std::string_view name) {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/zorbling/" + std::string(name);
  const char* home = std::getenv("HOME");
  if (home && home[0]) return std::string(home) + "/.local/state/zorbling/" + std::string(name);
  return {};
}

namespace {

std::string Reason() { return std::strerror(errno); }

// The file the quitting signals put in place: plain data for the handler.
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
char gSignalTemp[PATH_MAX];
char gSignalTarget[PATH_MAX];
volatile sig_atomic_t gSignalArmed = 0;
// The file whose names those are, so that another file committed or abandoned meanwhile (a
// screenshot, the high-score table) leaves the handler armed. Not read by the handler.
const ReplacingFile* gSignalFile = nullptr;

void OnQuitSignal(int sig) {
  if (gSignalArmed) rename(gSignalTemp, gSignalTarget);
  gSignalArmed = 0;
  signal(sig, SIG_DFL);
  raise(sig);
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

}  // namespace

ReplacingFile::~ReplacingFile() { Abandon(); }

void ReplacingFile::Disarm() {
  if (gSignalFile != this) return;
  gSignalArmed = 0;
  gSignalFile = nullptr;
}

bool ReplacingFile::Open(const std::string& path, std::string& why) {
  Abandon();
  if (path.empty()) {
    why = "no file name given";
    return false;
  }
  target_ = path;
  struct stat st {};
  bool exists = lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    // Replace what the link points to, and keep the link.
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved) || stat(resolved, &st) != 0) {
      exists = false;
      if (errno != ENOENT) {
        why = Reason();
        return false;
      }
    } else {
      target_ = resolved;
    }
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
  std::size_t slash = target_.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string temp = folder + "." + name + ".XXXXXX";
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

void ReplacingFile::RenameOnQuitSignals() {
  if (!file_ || temp_.size() >= PATH_MAX || target_.size() >= PATH_MAX) return;
  gSignalArmed = 0;
  gSignalFile = this;
  std::memcpy(gSignalTemp, temp_.c_str(), temp_.size() + 1);
  std::memcpy(gSignalTarget, target_.c_str(), target_.size() + 1);
  gSignalArmed = 1;
  for (int sig : kQuitSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // stays so
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
  }
}

bool ReplacingFile::Commit(std::string& why) {
  Disarm();
  if (!file_) {
    why = "the file is not open";
    return false;
  }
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

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& why) {
  ReplacingFile file;
  if (!file.Open(path, why)) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.File()) != bytes.size()) {
    why = Reason();
    return false;
  }
  return file.Commit(why);
}

}  // namespace zorb
