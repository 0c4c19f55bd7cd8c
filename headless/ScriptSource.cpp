#include "headless/ScriptSource.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "console/ExitStatus.h"
#include "console/TextEscapes.h"

namespace zorb {

ParsedLines::ParsedLines(Script script) : script_(std::move(script)) {
  for (std::size_t i = 0; i < script_.lines.size(); ++i)
    if (script_.lines[i].kind == ScriptLine::Kind::Tones) linesBeforeLastTones_ = i + 1;
}

LineSource::Result ParsedLines::Next(ScriptLine& line, ScriptError&, int&) {
  if (next_ >= script_.lines.size()) return Result::End;
  line = std::move(script_.lines[next_++]);
  return Result::Line;
}

std::unique_ptr<ScriptText> ScriptText::Check(std::string text, ScriptError& error,
                                              bool writesAllowed) {
  auto script = std::unique_ptr<ScriptText>(new ScriptText);
  script->text_ = std::move(text);
  // Every line is read once here as the run will read it, then the run starts from the top.
  ScriptLine line;
  int status = kExitBadInput;
  for (;;) {
    Result got = script->Next(line, error, status);
    if (got == Result::End) break;
    if (got == Result::Error) return nullptr;
    if (line.kind == ScriptLine::Kind::Screenshot && !writesAllowed) {
      error.lineNumber = line.lineNumber;
      error.message =
          "a replay writes no files, so 'screenshot " + Printable(line.path) + "' is refused";
      return nullptr;
    }
    if (line.kind == ScriptLine::Kind::Tones) script->lastTonesLine_ = line.lineNumber;
    switch (line.kind) {
      case ScriptLine::Kind::WaitPolls:
      case ScriptLine::Kind::WaitPasses:
      case ScriptLine::Kind::WaitPassesOrPoll:
        script->waited_ = line.number > std::numeric_limits<std::int64_t>::max() - script->waited_
                              ? std::numeric_limits<std::int64_t>::max()
                              : script->waited_ + line.number;
        break;
      default:
        break;
    }
    script->beforeLast_ = script->last_;
    script->last_ = line.kind;
  }
  script->offset_ = 0;
  script->number_ = 0;
  return script;
}

namespace {

// Parses one line of a script: Line with line set, Error with error and status set, or nothing
// for a line that carries no command (blank, or a comment), after which the caller reads on.
std::optional<LineSource::Result> ParseLine(std::string_view text, std::int64_t number,
                                            ScriptLine& line, ScriptError& error, int& status) {
  std::optional<ScriptLine> parsed;
  if (!ParseScriptLine(text, number, parsed, error)) {
    status = kExitBadInput;
    return LineSource::Result::Error;
  }
  if (!parsed) return std::nullopt;
  line = std::move(*parsed);
  return LineSource::Result::Line;
}

}  // namespace

LineSource::Result ScriptText::Next(ScriptLine& line, ScriptError& error, int& status) {
  while (offset_ < text_.size()) {
    std::size_t nl = text_.find('\n', offset_);
    std::size_t stop = nl == std::string::npos ? text_.size() : nl;
    std::string_view part(text_.data() + offset_, stop - offset_);
    offset_ = nl == std::string::npos ? text_.size() : nl + 1;
    if (auto result = ParseLine(part, ++number_, line, error, status)) return *result;
  }
  return Result::End;
}

namespace {

// A bot answers within microseconds: looking for its next line for a short while before going
// to sleep in read saves the program being woken, which on a busy machine takes longer than
// the answer. The spin is bounded, so a program whose other end is slow (a person typing)
// sleeps as before.
constexpr std::chrono::microseconds kSpinForInput{50};

void AwaitInputBriefly(int fd) {
  const auto until = std::chrono::steady_clock::now() + kSpinForInput;
  pollfd pfd{fd, POLLIN, 0};
  while (poll(&pfd, 1, 0) == 0 && std::chrono::steady_clock::now() < until) {
  }
}

}  // namespace

StreamLines::StreamLines(int fd, std::string name, std::function<bool()> beforeWaiting)
    : fd_(fd), name_(std::move(name)), beforeWaiting_(std::move(beforeWaiting)) {
  buffer_.resize(std::size_t{64} << 10);
}

LineSource::Result StreamLines::TooLong(ScriptError& error, int& status) const {
  error.lineNumber = number_ + 1;
  error.message = "the line is longer than " + std::to_string(kMaxLineBytes >> 20) + " MB";
  status = kExitBadInput;
  return Result::Error;
}

LineSource::Result StreamLines::Fill(ScriptError& error, int& status) {
  if (atEnd_) return Result::End;
  if (start_ > 0) {  // move the unread part to the front
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  // The unread part is one line without its end. The buffer holds a line of the longest length
  // with its CR and LF; once it is full, the line is longer.
  if (end_ >= kMaxLineBytes + 2) return TooLong(error, status);
  if (end_ == buffer_.size()) buffer_.resize(std::min(buffer_.size() * 2, kMaxLineBytes + 2));
  // Nothing to read at once: first let the other end see everything printed so far.
  pollfd pfd{fd_, POLLIN, 0};
  if (poll(&pfd, 1, 0) == 0) {
    if (beforeWaiting_ && !beforeWaiting_()) {
      error.message.clear();  // already reported
      status = kExitWriteFailed;
      return Result::Error;
    }
    AwaitInputBriefly(fd_);
  }
  for (;;) {
    ssize_t n = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return Result::Line;
    }
    if (n == 0) {
      atEnd_ = true;
      return end_ > start_ ? Result::Line : Result::End;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Another program left the descriptor non-blocking: wait for input as a blocking read
      // would have.
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    error.lineNumber = number_ + 1;
    error.message = "cannot read " + name_ + ": " + std::strerror(errno);
    status = kExitBadInput;
    return Result::Error;
  }
}

LineSource::Result StreamLines::Next(ScriptLine& line, ScriptError& error, int& status) {
  std::size_t scanned = start_;  // bytes from start_ known to hold no LF
  for (;;) {
    const char* from = buffer_.data() + scanned;
    auto* nl = static_cast<const char*>(std::memchr(from, '\n', end_ - scanned));
    std::string_view part;
    if (nl) {
      part = std::string_view(buffer_.data() + start_, nl - (buffer_.data() + start_));
    } else if (atEnd_ && end_ > start_) {
      // The stream ended inside a line: what came may be the start of another command ("dump"
      // of "dump hex"), so it is not carried out.
      error.lineNumber = number_ + 1;
      error.message = "the last line is cut off: it has no line end";
      status = kExitBadInput;
      return Result::Error;
    } else {
      std::size_t pending = end_ - start_;
      Result filled = Fill(error, status);
      if (filled != Result::Line) return filled;
      scanned = start_ + pending;
      continue;
    }
    start_ += part.size() + 1;
    if (part.size() - (!part.empty() && part.back() == '\r') > kMaxLineBytes)
      return TooLong(error, status);
    if (auto result = ParseLine(part, ++number_, line, error, status)) return *result;
    scanned = start_;
  }
}

bool ReadScriptText(int fd, const std::string& name, std::string& text, std::string& why) {
  text.clear();
  std::size_t size = 0;
  // A file's size is known: one allocation, one byte more to see that it has not grown.
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    text.resize(std::min(static_cast<std::size_t>(st.st_size), kMaxScriptBytes) + 1);
  for (;;) {
    if (size == text.size())
      text.resize(std::min(kMaxScriptBytes + 1, std::max(text.size() * 2, std::size_t{1} << 16)));
    if (size > kMaxScriptBytes) {
      why = name + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MB";
      return false;
    }
    ssize_t n = read(fd, text.data() + size, text.size() - size);
    if (n > 0) {
      size += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    why = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  text.resize(size);
  return true;
}

}  // namespace zorb
