// The console: the one narrow interface through which the game talks to its machine.
//
// The game calls the operations below under the names it knows them by. The machine behind
// them (page, key queue, state bytes, speaker, clock, random numbers) lives here, once; a
// Backend only decides how the page is shown, how keys are sensed, how tones sound and how
// long virtual time takes in real time. Cell access is inline and never virtual: the game
// reads and writes cells thousands of times per second.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/Machine.h"

namespace zorb {

class Console;

// What a backend sees of the running program. Every hook runs on the game's own thread.
// A backend ends the run (a closed window, Ctrl+C) with con.Stop, from any hook. The run always
// ends at a poll or a pass that the backend sees: stopped inside PassStarting or PollStarting,
// the program unwinds from that step; stopped elsewhere (during a pause), it makes one more
// step, whose hook is called, and unwinds from there. A recording can thus say exactly where
// the run ended.
class Backend {
 public:
  virtual ~Backend() = default;
  // A game pass is starting; it samples the keyboard bytes right after this returns.
  virtual void PassStarting(Console& con) = 0;
  // PollKey has been called and is about to look at the key queue.
  virtual void PollStarting(Console& con) = 0;
  // The clock has been charged by a pause or by a wait for the speaker.
  virtual void ClockAdvanced(Console& con) { (void)con; }
  // Tone or PlayTune has been called; the speaker model has already applied its rules.
  virtual void ToneCalled(Console& con, int frequency, double durationTicks,
                          const Speaker::Result& result) {
    (void)con, (void)frequency, (void)durationTicks, (void)result;
  }
  virtual void TuneCalled(Console& con, std::string_view text) { (void)con, (void)text; }
  // The time of day as "hh:mm:ss".
  virtual std::string TimeOfDay() = 0;
};

// The seconds of a time of day (its last two characters), or 0 for a text too short to hold
// them.
inline int SecondsOf(std::string_view timeOfDay) {
  const std::size_t n = timeOfDay.size();
  if (n < 2) return 0;
  return (timeOfDay[n - 2] - '0') * 10 + (timeOfDay[n - 1] - '0');
}

// How much virtual time each kind of work costs.
//
// One Pause count makes Pause(5000), the stand-in for a tone when sound is off, last one tone
// tick (1/18.2 s). A game pass costs a twelfth of a tenth of a second, so a first-wave cycle of
// twelve passes lasts 0.1 s (plus the short idle-slot pauses while the crawler enters). A key
// poll costs a 150th of Pause(8000): the banner then steps as often in the legend phase of the
// attract cycle (150 polls a step) as in its crawl phase (one Pause(8000) a step).
//
// Polls that show something: a program that changes the page and then polls, over and over with
// nothing else between (the notice screen's prompt animation), would otherwise change the page
// at the rate of the poll cost, far faster than a person can see. So a poll that finds the page
// changed since the previous poll ends no sooner than minShownPoll after the previous such
// poll. Everywhere else the page changes much less often than that between polls (the crawl
// polls once per Pause(8000), the legend phase and the instruction page change the page every
// 150 or 200 polls), so the rule costs them nothing and their lengths stay as counted.
struct Pacing {
  VirtualNs perCount = 10'989;          // one empty count of Pause
  VirtualNs perPoll = 586'000;          // one PollKey call
  VirtualNs perPass = 8'333'333;        // one game pass, before its pauses
  VirtualNs minShownPoll = 33'333'333;  // two frames of a 60 Hz display

  Pacing Scaled(int speedPercent) const;
};

class Console {
 public:
  explicit Console(Backend& backend, Pacing pacing = {}) : backend_(&backend), pacing_(pacing) {}

  // --- The text page ---
  void PutCell(int offset, int code) { screen_.PutCell(offset, code); }
  void PutAttr(int offset, int colour) { screen_.PutAttr(offset, colour); }
  int GetCell(int offset) const { return screen_.GetCell(offset); }
  int GetAttr(int offset) const { return screen_.GetAttr(offset); }
  int ScreenCharAt(int row, int col) const { return screen_.GetCell(CellOffset(row, col)); }

  // --- Cursor printing ---
  void Locate(int row, int col, bool cursorShown = false);
  void SetColour(int foreground, int background);
  // Writes text at the cursor in the current colours. A character past column 40 goes on at
  // column 1 of the next row; nothing is written below row 25 and the page never scrolls.
  void PrintText(std::string_view text, bool lineEnd);
  void ClearScreen();

  // --- Keyboard ---
  Key PollKey();
  std::uint8_t ShiftState() const { return shiftState_; }
  std::uint8_t LockKeysDown() const { return lockKeysDown_; }
  void SetShiftState(std::uint8_t value) { shiftState_ = value; }
  // The program is reading a line of up to length typed characters from the key queue (Enter
  // ends it, Backspace takes back the last one), or, with 0, it is not. Nothing here changes
  // what the keys do; a backend that types for the player (a game controller choosing letters)
  // types differently while a line is read.
  void SetTextEntry(int length) { textEntry_ = length; }
  int TextEntry() const { return textEntry_; }

  // --- Speaker ---
  void Tone(int frequency, double durationTicks);
  void PlayTune(std::string_view text);

  // --- Clock, random numbers, pauses ---
  std::string TimeOfDay() { return backend_->TimeOfDay(); }
  double Rnd() { return random_.Next(); }
  int RndBelow(int n) { return random_.Below(n); }  // floor(Rnd * n)
  void Randomize(int n) { random_.Randomize(n); }
  // The reseed at the start of a game: Randomize(seconds), unless a seed has been chosen for
  // this game from outside the program (a script's seed line, an agent), which then sets the
  // generator's whole state instead and is used up. True when a chosen seed was used.
  bool RandomizeForGame(int seconds);
  void Pause(int n);

  // --- The program's side of the pass loop ---
  // Called at step 1 of every game pass, before the keyboard bytes are sampled.
  void BeginPass();
  // True once the run is over (the script ended, the window closed, ...): every loop of the
  // program checks it after a poll or a pass and unwinds.
  bool Stopped() const { return stopped_; }

  // --- The machine's side, for backends ---
  // The machine is plain data apart from its backend: a copy of it (a snapshot an agent takes,
  // written out and read back) is put behind a backend of the copier's with Rebind.
  void Rebind(Backend& backend) { backend_ = &backend; }
  void Stop(int exitStatus);
  int ExitStatus() const { return exitStatus_; }
  const TextScreen& Screen() const { return screen_; }
  KeyQueue& Keys() { return keys_; }
  void SetLockKeysDown(std::uint8_t value) { lockKeysDown_ = value; }
  Random& Rng() { return random_; }
  std::uint32_t GetRandomState() const { return random_.State(); }
  // Chooses the generator's state (0 to 2^24 - 1) for the next game start.
  void ChooseGameSeed(std::uint32_t state) { chosenSeed_ = state & 0xFFFFFFu; }
  std::optional<std::uint32_t> ChosenGameSeed() const { return chosenSeed_; }
  const Speaker& GetSpeaker() const { return speaker_; }
  VirtualNs Now() const { return now_; }
  const Pacing& GetPacing() const { return pacing_; }
  std::int64_t Passes() const { return passes_; }
  std::int64_t Polls() const { return polls_; }
  std::int64_t PausedCounts() const { return pausedCounts_; }
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }
  bool CursorShown() const { return cursorShown_; }

 private:
  Backend* backend_;
  Pacing pacing_;
  TextScreen screen_;
  KeyQueue keys_;
  Random random_;
  std::optional<std::uint32_t> chosenSeed_;
  Speaker speaker_;
  std::uint8_t shiftState_ = 0;
  std::uint8_t lockKeysDown_ = 0;
  int row_ = 1, col_ = 1;  // col_ may be 41: the next character wraps to the next row
  bool cursorShown_ = false;
  int textEntry_ = 0;
  std::uint8_t colour_ = 7;
  VirtualNs now_ = 0;
  std::int64_t passes_ = 0;
  std::int64_t polls_ = 0;
  std::int64_t pausedCounts_ = 0;
  bool StepAllowed();
  bool stopped_ = false;
  bool inStep_ = false;          // inside PassStarting or PollStarting
  bool endingStepMade_ = false;  // the step at which a stopped run ends has been made
  int exitStatus_ = 0;
  // The page as the previous poll found it, and when a poll last found it changed.
  std::array<std::uint8_t, kPageBytes> pageAtPoll_{};
  VirtualNs lastShownPoll_ = -(VirtualNs{1} << 60);
};

}  // namespace zorb
