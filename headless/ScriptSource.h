// Where the lines of a headless run come from: a parsed script, the text of a script file, or a
// stream (a pipe, a terminal, a FIFO) whose lines are carried out as they arrive, so that a
// program on the other end can read the answer to one line before it sends the next.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "headless/Script.h"

namespace zorb {

class LineSource {
 public:
  virtual ~LineSource() = default;
  enum class Result { Line, End, Error };
  // The next line to carry out. On Error, error says where and what and status is the exit
  // status the run ends with.
  virtual Result Next(ScriptLine& line, ScriptError& error, int& status) = 0;
  // Whether a tones line may still come; speaker calls are kept only while one may.
  virtual bool TonesAhead() const = 0;
};

// The lines of a parsed script.
class ParsedLines : public LineSource {
 public:
  explicit ParsedLines(Script script);
  Result Next(ScriptLine& line, ScriptError& error, int& status) override;
  bool TonesAhead() const override { return next_ < linesBeforeLastTones_; }

 private:
  Script script_;
  std::size_t next_ = 0;
  std::size_t linesBeforeLastTones_ = 0;  // lines up to and including the last tones line
};

// The largest script file read whole, and the longest line of a stream (without its CR and LF):
// 256 and 1 MB, counted as 2^20 bytes each.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{256} << 20;
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

// The text of a whole script, checked line by line before the run and parsed again as it is
// carried out, so that only the text is held in memory, never all of its lines at once.
class ScriptText : public LineSource {
 public:
  // Checks every line. Without writesAllowed (a replay, whose script may come from anyone) a
  // line that writes a file is refused. On failure returns nullptr and says where and what.
  static std::unique_ptr<ScriptText> Check(std::string text, ScriptError& error,
                                           bool writesAllowed = true);
  Result Next(ScriptLine& line, ScriptError& error, int& status) override;
  bool TonesAhead() const override { return number_ < lastTonesLine_; }

  // What the check saw of the whole script, for a reader that judges it before running it.
  // The waits' counts added up, saturating at the largest count, and the kinds of the last
  // two commands.
  std::int64_t Waited() const { return waited_; }
  std::optional<ScriptLine::Kind> LastKind() const { return last_; }
  std::optional<ScriptLine::Kind> KindBeforeLast() const { return beforeLast_; }

 private:
  std::string text_;
  std::size_t offset_ = 0;
  std::int64_t number_ = 0;         // the number of the line last handed out
  std::int64_t lastTonesLine_ = 0;  // the number of the last tones line
  std::int64_t waited_ = 0;
  std::optional<ScriptLine::Kind> last_, beforeLast_;
};

// Lines read from a file descriptor as they arrive. Before it waits for more input it calls
// beforeWaiting (which flushes what the run has printed); that returns false to give up. A
// descriptor left non-blocking is waited on all the same. Every line must end with its LF: a
// stream that ends inside a line may have been cut in the middle of a command, so that line is
// an error, where a file's last line may go without one.
class StreamLines : public LineSource {
 public:
  StreamLines(int fd, std::string name, std::function<bool()> beforeWaiting);
  void SetBeforeWaiting(std::function<bool()> beforeWaiting) {
    beforeWaiting_ = std::move(beforeWaiting);
  }
  Result Next(ScriptLine& line, ScriptError& error, int& status) override;
  bool TonesAhead() const override { return true; }

 private:
  // Reads what is there, waiting if nothing is.
  Result Fill(ScriptError& error, int& status);
  Result TooLong(ScriptError& error, int& status) const;

  int fd_;
  std::string name_;
  std::function<bool()> beforeWaiting_;
  std::vector<char> buffer_;
  std::size_t start_ = 0;  // the unread part of buffer_ is [start_, end_)
  std::size_t end_ = 0;
  bool atEnd_ = false;
  std::int64_t number_ = 0;
};

// Reads the whole of fd, at most kMaxScriptBytes. On failure returns false and says why.
bool ReadScriptText(int fd, const std::string& name, std::string& text, std::string& why);

}  // namespace zorb
