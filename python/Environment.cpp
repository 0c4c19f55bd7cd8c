/*
 * Plays the game for an agent with no display and no real time: an action becomes a set of held
 * keys, a step plays some passes with them, and the rise in score is the reward. Reset drives the
 * front end with queued key presses, so an episode begins as a player's game does. Recording plays
 * the logged key changes again on a second machine to write the episode's script. Save and Load
 * turn an environment into bytes and back, and FrameState and CheckState wrap and check such
 * bytes. Reset, or Load of a started environment, must come before Step or a look at the game.
 */
#include "python/Environment.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "console/Crc32.h"
#include "console/ExitStatus.h"
#include "console/HeldKeyNames.h"
#include "console/Recorder.h"
#include "frontend/FrontEnd.h"
#include "game/Game.h"
#include "game/StateReport.h"

namespace zorb::agent {

namespace {

// Each key is a bit of one byte, so an action's keys are joined with | and two sets of held keys
// are compared with & and ~.
constexpr std::uint8_t kUp = kLeftShift, kDown = kAlt, kLeft = kNumLock, kRight = kScrollLock,
                       kFire = kCapsLock;

struct Action {
  const char* name;
  std::uint8_t keys;
};

// The index is the action's number. KeysOf and ActionName index the table directly, so an action
// must lie in 0 to kActions - 1.
constexpr Action kActionTable[kActions] = {
    {"NOOP", 0},
    {"FIRE", kFire},
    {"UP", kUp},
    {"RIGHT", kRight},
    {"LEFT", kLeft},
    {"DOWN", kDown},
    {"UPRIGHT", kUp | kRight},
    {"UPLEFT", kUp | kLeft},
    {"DOWNRIGHT", kDown | kRight},
    {"DOWNLEFT", kDown | kLeft},
    {"UPFIRE", kUp | kFire},
    {"RIGHTFIRE", kRight | kFire},
    {"LEFTFIRE", kLeft | kFire},
    {"DOWNFIRE", kDown | kFire},
    {"UPRIGHTFIRE", kUp | kRight | kFire},
    {"UPLEFTFIRE", kUp | kLeft | kFire},
    {"DOWNRIGHTFIRE", kDown | kRight | kFire},
    {"DOWNLEFTFIRE", kDown | kLeft | kFire},
};

// Holds keys as a script's hold and release lines do, lock toggles included, so that the bytes
// of a step are the bytes of its replay.
void HoldKeys(Console& con, std::uint8_t& held, std::uint8_t keys) {
  if (keys == held) return;
  KeyBytes b{con.ShiftState(), con.LockKeysDown()};
  // Only the differences are touched. From UPFIRE to UPRIGHT, fire is released and right is
  // pressed, while up stays down and is passed on as already held.
  b = ReleaseHeldKeys(b, static_cast<std::uint8_t>(held & ~keys));
  b = PressHeldKeys(b, static_cast<std::uint8_t>(keys & ~held), held & keys);
  con.SetShiftState(b.shift);
  con.SetLockKeysDown(b.locks);
  held = keys;
}

// The backend of an episode: no display, no time spent, the clock at 00:00:00. While a
// recording is made it also plays the logged keys at their passes and ends the run where the
// episode stands.
class EpisodeBackend : public Backend {
 public:
  void PassStarting(Console& con) override {
    if (!replaying_) return;
    const std::int64_t pass = con.Passes();
    // Checked before the keys, so nothing logged for a later pass is pressed once the episode's
    // last pass is over.
    if (pass > endPass_) return con.Stop(kExitOk);
    // The log must be in ascending order of passes: an entry whose pass has gone by would match no
    // more and would block those after it.
    while (next_ < changes_->size() && (*changes_)[next_].first == pass)
      HoldKeys(con, held_, (*changes_)[next_++].second);
  }
  void PollStarting(Console& con) override {
    if (replaying_ && stopAtPoll_) con.Stop(kExitOk);
  }
  std::string TimeOfDay() override { return "00:00:00"; }

  // Replays the keys of changes up to pass endPass and stops the run at the pass after it;
  // after StopAtPoll, at the next poll (the front end's first, once the game has ended).
  void Replay(const std::vector<std::pair<std::int64_t, std::uint8_t>>& changes,
              std::int64_t endPass) {
    // Only the address of changes is kept, so the log must outlive the run. The position in the
    // log and the held keys are not set back here: a backend serves one replay.
    replaying_ = true;
    changes_ = &changes;
    endPass_ = endPass;
  }
  void StopAtPoll() { stopAtPoll_ = true; }

 private:
  bool replaying_ = false;
  bool stopAtPoll_ = false;
  const std::vector<std::pair<std::int64_t, std::uint8_t>>* changes_ = nullptr;
  std::size_t next_ = 0;
  std::int64_t endPass_ = 0;
  std::uint8_t held_ = 0;
};

}  // namespace

std::uint8_t KeysOf(int action) { return kActionTable[action].keys; }
const char* ActionName(int action) { return kActionTable[action].name; }

// The members are built in this order, as game takes con and front takes game. Environment keeps
// the whole behind a pointer, so moving an environment leaves the three where they are.
struct Environment::Program {
  explicit Program(Backend& backend) : con(backend), game(con), front(game) {}
  Console con;
  Game game;
  FrontEnd front;
};

namespace {

void Expect(Screen got, Screen wanted) {
  if (got != wanted) throw std::logic_error("the front end did not lead to the game");
}

// The program from its start-up to the first pass of a game, as a player gets there.
void PlayToTheGame(Console& con, FrontEnd& front, const Settings& settings, std::uint32_t seed) {
  // The keys are queued before the screen that reads them is called, so no screen has to wait for
  // one. This one leads on from the notice.
  con.Keys().Push(Key::Char('x'));
  front.shown = Shown::Notice;
  Expect(StartUp(front), Screen::FrontEndEntry);
  Expect(FrontEndEntry(front), Screen::Attract);
  // Chosen before the title board's first poll, where a recording sees it.
  con.ChooseGameSeed(seed);
  // The space starts the game from the title board. The two answers stay in the queue for
  // OptionsDialogue, which asks about sound first and continuous fire second.
  con.Keys().Push(Key::Char(' '));
  con.Keys().Push(Key::Char(settings.sound ? 'y' : 'n'));
  con.Keys().Push(Key::Char(settings.continuousFire ? 'y' : 'n'));
  front.shown = Shown::Title;
  Expect(AttractCycle(front), Screen::Options);
  front.shown = Shown::Options;
  Expect(OptionsDialogue(front), Screen::Game);
  front.shown = Shown::Game;
  SetUpGame(front.game);
}

// Shared by the environments' own programs. Recording does replay, so it makes a backend of its
// own.
EpisodeBackend& NullBackend() {
  static EpisodeBackend backend;  // it keeps no state while not replaying
  return backend;
}

}  // namespace

Environment::Environment(Settings settings, std::uint32_t seed)
    : settings_(settings), nextSeed_(seed) {}
// Defined here, where Program is a complete type, as the owning pointer needs that to delete it.
Environment::~Environment() = default;
Environment::Environment(Environment&&) noexcept = default;
Environment& Environment::operator=(Environment&&) noexcept = default;

// Without a seed the episode takes nextSeed_, which Step sets from the random state when an
// episode ends. A Reset in mid-episode therefore starts the same episode again.
void Environment::Reset(std::optional<std::uint32_t> seed) {
  if (seed) nextSeed_ = *seed;
  episodeSeed_ = nextSeed_ & kMostSeed;
  program_ = std::make_unique<Program>(NullBackend());
  PlayToTheGame(program_->con, program_->front, settings_, episodeSeed_);
  held_ = 0;
  terminated_ = truncated_ = false;
  carried_ = 0;
  changes_.clear();
}

// Plays up to frameskip passes with the action's keys held throughout; the end of the game, the
// pass limit or an interruption cuts the step short.
StepResult Environment::Step(int action, Interruption* stop) {
  Console& con = program_->con;
  Game& game = program_->game;
  const std::uint8_t keys = KeysOf(action);
  if (keys != held_) {
    // The new keys act from the next pass on: after 12 passes the change is logged for pass 13.
    // Recording depends on this log, which is kept only if settings_.record is set.
    if (settings_.record) changes_.emplace_back(con.Passes() + 1, keys);
    HoldKeys(con, held_, keys);
  }
  const float before = game.s.Score;
  StepResult r;
  for (int i = 0; i < settings_.frameskip; ++i) {
    if (GamePass(game) == PassResult::GameOver) {
      r.terminated = terminated_ = true;
      nextSeed_ = con.GetRandomState();
      break;
    }
    // Looked at after the game's end, so a game lost on the last pass allowed counts as
    // terminated, not truncated. A maxPasses of 0 sets no limit.
    if (settings_.maxPasses > 0 && con.Passes() >= settings_.maxPasses) {
      r.truncated = truncated_ = true;
      nextSeed_ = con.GetRandomState();
      break;
    }
    // Polls after every kPollPasses passes, but not after the step's last, when the step is whole
    // anyway. If kPollPasses were 4 and frameskip 8, it would poll after pass 4 and not after pass
    // 8.
    if (stop && i % Interruption::kPollPasses == Interruption::kPollPasses - 1 &&
        i + 1 < settings_.frameskip && stop->Poll()) {
      r.interrupted = true;
      break;
    }
  }
  r.reward = carried_ + (static_cast<double>(game.s.Score) - static_cast<double>(before));
  carried_ = 0;
  // An interrupted step reports no reward and keeps it for the next. If 30 points come before the
  // interruption and 20 in the next step, the steps return 0 and 50.
  if (r.interrupted) std::swap(carried_, r.reward);
  return r;
}

const std::array<std::uint8_t, kPageBytes>& Environment::Page() const {
  return program_->con.Screen().Bytes();
}
const GameState& Environment::State() const { return program_->game.s; }
std::int64_t Environment::Passes() const { return program_->con.Passes(); }

// --- Snapshots ---

namespace {

// Plain values go in as their bytes: a snapshot is read back only by the same build (the
// header says which), so neither byte order nor padding needs a format of its own.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  template <typename T>
  void Put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    out_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  // The length goes first, as the reader has no other way to find the end: three characters take 4
  // + 3 bytes.
  void PutText(const std::string& text) {
    Put(static_cast<std::uint32_t>(text.size()));
    out_.append(text);
  }

 private:
  std::string& out_;
};

class Reader {
 public:
  // Refers to the caller's view and shortens it as values are read, so the caller is left with
  // what follows them.
  explicit Reader(std::string_view& in) : in_(in) {}
  template <typename T>
  void Get(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    Need(sizeof value);
    std::memcpy(&value, in_.data(), sizeof value);
    in_.remove_prefix(sizeof value);
  }
  template <typename T>
  T Get() {
    T value{};
    Get(value);
    return value;
  }
  void GetText(std::string& text) {
    const auto size = Get<std::uint32_t>();
    Need(size);
    text.assign(in_.data(), size);
    in_.remove_prefix(size);
  }
  void Need(std::size_t size) const {
    if (in_.size() < size) throw StateError("the state is cut short");
  }

 private:
  std::string_view& in_;
};

// The game's state field by field: every field of GameState is here (a field added to it is
// added here too).
template <typename Io, typename S, typename Text>
void GameFields(Io& io, S& s, Text text) {
  // Save and Load both go through this one list, with io writing or reading, so their order cannot
  // drift apart. Strings go through text, as they cannot be copied as bytes.
  io(s.BlasterPos), io(s.Turn), io(s.Score), io(s.NextBonus), io(s.BlastersLeft);
  io(s.SpareIconPos), io(s.SoundOn), io(s.ContinuousFire), io(s.ShotActive), io(s.ShotPos);
  io(s.ShotJustFired), io(s.ShotUnder), io(s.BatRange), io(s.LowBlockCount), io(s.SegmentsDown);
  io(s.BatDigitsShown), io(s.BlasterHit), io(s.Wave), io(s.Palette);
  text(s.ScoreText);
  io(s.HeldLocks), io(s.HeldShifts), io(s.crawler), io(s.snail), io(s.bat), io(s.ant);
}
template <typename Io, typename S, typename Text>
void FrontEndFields(Io& io, S& fe, Text text) {
  io(fe.NewestEntry), io(fe.BannerPhase), io(fe.BannerTimer), io(fe.ScrollStep);
  io(fe.PollCount), io(fe.StepCount), io(fe.TitleTurn), io(fe.Title);
  for (auto& entry : fe.HighScores) text(entry.Initials), text(entry.ScoreText);
  for (auto& line : fe.PageLines) text(line);
  io(fe.PageLineColours), io(fe.ScrollStrip);
}

// Saved as its bytes: the machine is plain data, its backend pointer apart (Console::Rebind).
static_assert(std::is_trivially_copyable_v<Console>);

constexpr char kMagic[8] = {'Z', 'O', 'R', 'B', 'S', 'N', 'A', 'P'};
// Layout sees sizes and the version only. A change to the order of the fields that leaves the
// sizes alone has to show in this number.
constexpr std::uint32_t kFormat = 2;
#ifndef ZORBLING_VERSION
#define ZORBLING_VERSION "unknown"
#endif

// What a snapshot's bytes depend on besides the format: the layout of what is saved whole.
std::string Layout() {
  return std::string(ZORBLING_VERSION) + " " + std::to_string(sizeof(Console)) + " " +
         std::to_string(sizeof(GameState)) + " " + std::to_string(sizeof(FrontEndState));
}

}  // namespace

std::string FrameState(char kind, const std::string& body) {
  std::string out(kMagic, sizeof kMagic);
  Writer w(out);
  w.Put(kFormat);
  w.Put(kind);
  w.PutText(Layout());
  out += body;
  // The checksum is worked out before it is appended, so it covers all that stands before it,
  // header included.
  w.Put(Crc32(out));
  return out;
}

std::string_view CheckState(char kind, std::string_view state) {
  // The least size, 8 + 4 bytes, makes room for the magic and the checksum, so the read from the
  // end below stays within the bytes.
  if (state.size() < sizeof kMagic + 4 || std::memcmp(state.data(), kMagic, sizeof kMagic) != 0)
    throw StateError("this is not a state of a zorbling environment");
  std::uint32_t crc = 0;
  std::memcpy(&crc, state.data() + state.size() - sizeof crc, sizeof crc);
  state.remove_suffix(sizeof crc);
  if (Crc32(state) != crc) throw StateError("the state is damaged (its checksum differs)");
  state.remove_prefix(sizeof kMagic);
  Reader r(state);
  // The reader moves state itself past the header, so what is returned at the end is the body
  // alone, still a view into the caller's bytes.
  if (r.Get<std::uint32_t>() != kFormat)
    throw StateError("the state is of another format than this module's");
  const char got = r.Get<char>();
  std::string layout;
  r.GetText(layout);
  if (layout != Layout())
    throw StateError("the state was made by another version or build (" + layout +
                     ") than this one (" + Layout() + ")");
  if (got != kind)
    throw StateError(std::string("the state is of ") + (got == 'V' ? "a VecEnv" : "an Env") +
                     ", not of " + (kind == 'V' ? "a VecEnv" : "an Env"));
  return state;
}

// Writes in the order in which Load reads; the two must change together.
void Environment::Save(std::string& out) const {
  Writer w(out);
  w.Put(settings_);
  w.Put(nextSeed_), w.Put(episodeSeed_), w.Put(held_), w.Put(terminated_), w.Put(truncated_);
  w.Put(carried_);
  w.Put(static_cast<std::uint64_t>(changes_.size()));
  // Written apart rather than as a pair, so no padding goes in and each change takes 8 + 1 = 9
  // bytes, which Load counts on.
  for (const auto& [pass, keys] : changes_) w.Put(pass), w.Put(keys);
  // False before the first Reset; the snapshot then ends here.
  w.Put(program_ != nullptr);
  if (!program_) return;
  w.Put(program_->con);
  auto put = [&w](const auto& v) { w.Put(v); };
  auto text = [&w](const std::string& t) { w.PutText(t); };
  GameFields(put, program_->game.s, text);
  FrontEndFields(put, program_->front.fe, text);
  w.Put(program_->front.shown), w.Put(program_->front.gameOver);
}

void Environment::Load(std::string_view& in) {
  Reader r(in);
  // Everything is read into a separate environment and moved over at the end, so a StateError on
  // the way leaves this one as it was.
  Environment e(settings_);
  r.Get(e.settings_);
  r.Get(e.nextSeed_), r.Get(e.episodeSeed_), r.Get(e.held_), r.Get(e.terminated_);
  r.Get(e.truncated_), r.Get(e.carried_);
  const Settings& got = e.settings_;
  if (got.frameskip < 1 || got.frameskip > 1'000'000 || got.maxPasses < 0 ||
      e.nextSeed_ > kMostSeed || e.episodeSeed_ > kMostSeed)
    throw StateError("the state holds settings out of their ranges");
  const auto changes = r.Get<std::uint64_t>();
  // Tested before the resize, so a wrong count cannot ask for memory beyond what the bytes could
  // fill: 20 bytes left hold at most 2 changes.
  if (changes > in.size() / 9) throw StateError("the state is cut short");
  e.changes_.resize(changes);
  for (auto& [pass, keys] : e.changes_) r.Get(pass), r.Get(keys);
  if (r.Get<bool>()) {
    e.program_ = std::make_unique<Program>(NullBackend());
    r.Get(e.program_->con);
    // The bytes just copied brought along the backend pointer of the console that was saved, which
    // means nothing here.
    e.program_->con.Rebind(NullBackend());
    auto get = [&r](auto& v) { r.Get(v); };
    auto text = [&r](std::string& t) { r.GetText(t); };
    GameFields(get, e.program_->game.s, text);
    FrontEndFields(get, e.program_->front.fe, text);
    r.Get(e.program_->front.shown), r.Get(e.program_->front.gameOver);
  }
  *this = std::move(e);
}

std::string Environment::Recording() const {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  if (!out) throw std::bad_alloc();
  std::fprintf(out,
               "# An episode of the agents' environment: seed %u, %d pass%s a step, sound %s, "
               "continuous fire %s.\n",
               episodeSeed_, settings_.frameskip, settings_.frameskip == 1 ? "" : "es",
               settings_.sound ? "on" : "off", settings_.continuousFire ? "on" : "off");
  {
    // The order matters: the recorder works on the feeder and the program on the recorder. The
    // block ends their lives before the stream is closed.
    EpisodeBackend feeder;
    Game* game = nullptr;
    // The game does not exist yet, as its console needs the recorder first. The pointer is
    // captured by reference and filled in once the program is built.
    Recorder recorder(feeder, out, [&game] { return StateJson(*game); });
    Program again(recorder);
    game = &again.game;
    feeder.Replay(changes_, Passes());
    PlayToTheGame(again.con, again.front, settings_, episodeSeed_);
    PassResult result = PassResult::Continue;
    while (result == PassResult::Continue) result = GamePass(again.game);
    if (result == PassResult::GameOver) {
      // The run goes on to the front end's first poll, where the final score stands.
      feeder.StopAtPoll();
      FrontEndEntry(again.front);
    }
    recorder.Finish(again.con);
  }
  // Closing the stream brings text and size up to date, so they are read only after it; the buffer
  // is then ours to free.
  std::fclose(out);
  std::string script(text, size);
  std::free(text);
  return script;
}

}  // namespace zorb::agent
