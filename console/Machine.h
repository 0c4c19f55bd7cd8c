// The pieces of the imaginary PC that the console is made of: the text page, the key queue,
// the random generator and the speaker's tone scheduler. Each is plain data with the rules the
// game relies on, and none of them knows about a backend.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorb {

inline constexpr int kRows = 25;
inline constexpr int kCols = 40;
// A character byte and an attribute byte per cell.
inline constexpr int kRowBytes = kCols * 2;
inline constexpr int kPageBytes = kRows * kRowBytes;

// Cell offset of row r, column c (both 1-based): the game's unit of position.
constexpr int CellOffset(int row, int col) { return (row - 1) * kRowBytes + (col - 1) * 2; }

// The 40 x 25 colour text page. Offsets outside the page read as a space with attribute 0,
// and writes there change nothing: the game parks objects at -1000 and lets some run past the
// last cell, and relies on exactly this.
class TextScreen {
 public:
  void PutCell(int offset, int code) {
    if (InPage(offset)) bytes_[offset] = static_cast<std::uint8_t>(code);
  }
  void PutAttr(int offset, int colour) {
    if (InPage(offset + 1)) bytes_[offset + 1] = static_cast<std::uint8_t>(colour);
  }
  int GetCell(int offset) const { return InPage(offset) ? bytes_[offset] : 32; }
  int GetAttr(int offset) const { return InPage(offset + 1) ? bytes_[offset + 1] : 0; }

  const std::array<std::uint8_t, kPageBytes>& Bytes() const { return bytes_; }
  void Fill(std::uint8_t code, std::uint8_t attr);

 private:
  static constexpr bool InPage(int offset) {
    return static_cast<unsigned>(offset) < static_cast<unsigned>(kPageBytes);
  }
  std::array<std::uint8_t, kPageBytes> bytes_{};
};

// A key as the PC's keyboard buffer gives it: one character, or two (0 and a scan code) for a
// key that has no character code. An empty key means no key was waiting.
struct Key {
  std::uint8_t len = 0;
  std::array<std::uint8_t, 2> c{};

  static Key Char(std::uint8_t ch) { return Key{1, {ch, 0}}; }
  static Key Extended(std::uint8_t scan) { return Key{2, {0, scan}}; }
  bool Empty() const { return len == 0; }
  bool Is(char ch) const { return len == 1 && c[0] == static_cast<std::uint8_t>(ch); }
  std::string Text() const { return std::string(reinterpret_cast<const char*>(c.data()), len); }
};

// The keyboard buffer: at most 15 keys, as on the PC; a key typed while it is full is lost.
class KeyQueue {
 public:
  static constexpr int kCapacity = 15;
  bool Push(Key key);
  Key Pop();
  Key Peek() const { return count_ == 0 ? Key{} : keys_[head_]; }
  void Clear() { count_ = 0; }
  int Size() const { return count_; }

 private:
  std::array<Key, kCapacity> keys_{};
  int head_ = 0;
  int count_ = 0;
};

// The game's random generator: a 24-bit linear congruential state, initially 5.
class Random {
 public:
  double Next() {
    state_ = (state_ * 214013u + 1744579u) & 0xFFFFFFu;
    return static_cast<double>(state_) / 16777216.0;
  }
  // floor(Rnd * n), computed exactly: always 0 .. n - 1 for n >= 1.
  int Below(int n) { return static_cast<int>(Next() * n); }
  // Replaces bits 8 to 23 of the state with the 16 bits of n.
  void Randomize(int n) {
    state_ = (state_ & 0xFFu) | ((static_cast<std::uint32_t>(n) & 0xFFFFu) << 8);
  }
  std::uint32_t State() const { return state_; }
  void SetState(std::uint32_t s) { state_ = s & 0xFFFFFFu; }

 private:
  std::uint32_t state_ = 5;
};

// Virtual time in nanoseconds. One clock for the whole program, charged by pauses, key polls,
// game passes and tone waits; backends make real time follow it.
using VirtualNs = std::int64_t;

inline constexpr double kTicksPerSecond = 18.2;
constexpr VirtualNs TicksToNs(double ticks) {
  return static_cast<VirtualNs>(ticks * 1e9 / kTicksPerSecond + 0.5);
}

// One tone as the speaker will sound it, in virtual time.
struct ScheduledTone {
  int frequency = 0;
  VirtualNs start = 0;
  VirtualNs end = 0;
};

// The speaker's waiting rules. Foreground mode: a tone first waits for every earlier tone to
// finish, then starts and returns. Background mode: tones are queued (at most 256 waiting or
// sounding) and the call waits only while the queue is full. A duration of 0 silences at once
// and empties the queue. The scheduler says how long the caller must wait; the console charges
// that to the clock.
class Speaker {
 public:
  static constexpr int kQueueCapacity = 256;
  enum class Mode { Foreground, Background };

  struct Result {
    VirtualNs waitUntil = 0;  // the caller's clock must reach this before it goes on
    bool silenced = false;    // a duration-0 call: all sound stops at waitUntil
    ScheduledTone tone;       // the tone that was started or queued (frequency 0 if none)
  };

  Result Tone(int frequency, double durationTicks, VirtualNs now);
  void SetMode(Mode m) { mode_ = m; }
  Mode GetMode() const { return mode_; }
  // Tones not yet finished at time now.
  int Pending(VirtualNs now) const;
  VirtualNs BusyUntil() const { return busyUntil_; }

 private:
  void Forget(VirtualNs now);
  Mode mode_ = Mode::Foreground;
  std::array<VirtualNs, kQueueCapacity> ends_{};  // end times of unfinished tones, oldest first
  int head_ = 0;
  int count_ = 0;
  VirtualNs busyUntil_ = 0;
};

}  // namespace zorb
