// Files written so that a failure leaves the target as it was: the bytes go to a temporary file
// beside the target, which is flushed to the disk and then renamed over it. A target that exists
// and is not a regular file (a device, a folder, a pipe) is refused, and nothing is ever removed
// but the temporary file.
#pragma once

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

// Writes bytes as the whole of path. On failure returns false, says why, and path is unchanged.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& why);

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
  bool Open(const std::string& path, std::string& why);
  std::FILE* File() const { return file_; }
  // Flushes, syncs and renames the temporary file over the target. On failure the temporary
  // file is removed, the target is left as it was, and why says what went wrong.
  bool Commit(std::string& why);
  // Removes the temporary file; the target is left as it was.
  void Abandon();
  // From now until it is committed or abandoned, SIGINT, SIGTERM, SIGHUP or SIGPIPE renames the
  // temporary file over the target (as it is: written up to its last flush) before the signal
  // ends the program. For one file at a time; does nothing when none is open.
  void RenameOnQuitSignals();

 private:
  // Stops the signals from renaming this file, if they would.
  void Disarm();

  std::FILE* file_ = nullptr;
  std::string target_;  // the file the text replaces
  std::string temp_;    // the temporary file beside it
};

}  // namespace zorb
