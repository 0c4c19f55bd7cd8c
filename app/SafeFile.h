// Files written so that a failure leaves the target as it was: the bytes go to a temporary file
// beside the target, which is flushed to the disk and then renamed over it. A target that exists
// and is not a regular file (a device, a folder, a pipe) is refused, and nothing is ever removed
// but the temporary file. A target that is a symbolic link is resolved: the file it points to is
// replaced and the link stays.
//
// The temporary file of TARGET is .TARGET.XXXXXX beside it (the six X made unique), with
// TARGET cut short where the whole name would not fit a folder entry (255 bytes).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace zorb {

// The folder a path is in ("." for a bare name).
std::string FolderOf(const std::string& path);
// Creates folder and the folders above it that are missing (mode 0700). On failure returns
// false and says why.
bool MakeFolders(const std::string& folder, std::string& why);
// Where the program keeps the file name between runs: $XDG_STATE_HOME/zorbling/NAME, or
// ~/.local/state/zorbling/NAME when that is unset (or not an absolute path). Empty when
// neither that nor HOME is set.
std::string StateFilePath(std::string_view name);

// What reading a small file found.
enum class FileRead {
  kOk,
  kMissing,   // no such file (or no such folder)
  kNotAFile,  // something else stands there, or it cannot be looked at (why says which)
  kFailed,    // it could not be opened or read (why says why)
};
// Reads the regular file at path into text, at most limit + 1 bytes: a text longer than limit
// tells a file that is too large.
FileRead ReadFileUpTo(const std::string& path, std::size_t limit, std::string& text,
                      std::string& why);

// The file a write to path replaces: what path points to when it is a symbolic link to a file
// that exists, else path itself. Whatever else guards that file (a lock beside it) goes beside
// this one, so that programs reaching it by the link and by its real name share it.
std::string WrittenPath(const std::string& path);

// path with suffix added to its last component (".lock", ".bad"); a name that would grow past
// what a folder entry holds is cut short and ends with its checksum before the suffix, so the
// side name of a long name is still one name, the same for every program.
std::string SideName(const std::string& path, std::string_view suffix);

// What a writer of some kind of file leaves in its temporary file when it is killed: nothing,
// or a whole text of that kind, at most maxBytes long, which whole recognises.
struct TemporaryContent {
  std::size_t maxBytes;
  bool (*whole)(std::string_view text);
};

// Removes the temporary files of path whose last change is older than age: those of writers
// that were killed. Only files that are certainly such temporaries go: regular files of the
// exact name a writer makes (.NAME. and six letters or digits), owned by this user, holding
// nothing or what content recognises. Anything else that merely looks like one (a backup
// named .NAME.backup, another user's file in a shared folder) stays. Returns how many went.
int RemoveStaleTemporaries(const std::string& path, std::chrono::seconds age,
                           const TemporaryContent& content);

// What a write does with a target that is a symbolic link.
enum class Links {
  kFollow,  // replaces the file the link points to; the link stays
  kRefuse,  // refuses to write, and never follows one that appears meanwhile
};

// Writes bytes as the whole of path. On failure returns false, says why, and path is unchanged.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& why,
                         Links links = Links::kFollow);

// A file written bit by bit that replaces its target only when committed. Until then the text
// is in the temporary file beside the target (named .TARGET.XXXXXX), so a run cut short leaves it
// there, complete up to its last flushed write.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();  // abandons the file if it was not committed

  // Creates the temporary file for path. On failure returns false and says why.
  bool Open(const std::string& path, std::string& why, Links links = Links::kFollow);
  std::FILE* File() const { return file_; }
  // Flushes, syncs and renames the temporary file over the target. On failure the temporary
  // file is removed, the target is left as it was, and why says what went wrong.
  bool Commit(std::string& why);
  // Removes the temporary file; the target is left as it was.
  void Abandon();
  // From now until it is committed or abandoned, SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE
  // renames the temporary file over the target (as it is: written up to its last flush) before
  // the signal ends the program; the signal owner (app/Signals.h) runs the rename. For one file
  // at a time; does nothing when none is open or the process has no signal owner.
  void RenameOnQuitSignals();
  // The same, but the signal removes the temporary file and leaves the target as it was: for a
  // file made before there is anything to put in place (a recording before its run starts).
  // Either call may follow the other for the same file.
  void RemoveOnQuitSignals();

 private:
  void ArmQuitSignals(bool removes);
  // Stops the signals from renaming this file, if they would.
  void Disarm();

  std::FILE* file_ = nullptr;
  std::string target_;  // the file the text replaces
  std::string temp_;    // the temporary file beside it
};

}  // namespace zorb
