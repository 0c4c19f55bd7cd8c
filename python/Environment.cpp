#include "python/Environment.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "console/ExitStatus.h"
#include "console/HeldKeyNames.h"
#include "console/Recorder.h"
#include "frontend/FrontEnd.h"
#include "game/Game.h"
#include "game/StateReport.h"

namespace zorb::agent {

namespace {

constexpr std::uint8_t kUp = kLeftShift, kDown = kAlt, kLeft = kNumLock, kRight = kScrollLock,
                       kFire = kCapsLock;

struct Action {
  const char* name;
  std::uint8_t keys;
};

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
    if (pass > endPass_) return con.Stop(kExitOk);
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
  con.Keys().Push(Key::Char('x'));
  front.shown = Shown::Notice;
  Expect(StartUp(front), Screen::FrontEndEntry);
  Expect(FrontEndEntry(front), Screen::Attract);
  // Chosen before the title board's first poll, where a recording sees it.
  con.ChooseGameSeed(seed);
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

EpisodeBackend& NullBackend() {
  static EpisodeBackend backend;  // it keeps no state while not replaying
  return backend;
}

}  // namespace

Environment::Environment(Settings settings, std::uint32_t seed)
    : settings_(settings), nextSeed_(seed) {}
Environment::~Environment() = default;
Environment::Environment(Environment&&) noexcept = default;
Environment& Environment::operator=(Environment&&) noexcept = default;

void Environment::Reset(std::optional<std::uint32_t> seed) {
  if (seed) nextSeed_ = *seed;
  episodeSeed_ = nextSeed_ & kMostSeed;
  program_ = std::make_unique<Program>(NullBackend());
  PlayToTheGame(program_->con, program_->front, settings_, episodeSeed_);
  held_ = 0;
  terminated_ = truncated_ = false;
  changes_.clear();
}

StepResult Environment::Step(int action) {
  Console& con = program_->con;
  Game& game = program_->game;
  const std::uint8_t keys = KeysOf(action);
  if (keys != held_) {
    changes_.emplace_back(con.Passes() + 1, keys);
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
    if (settings_.maxPasses > 0 && con.Passes() >= settings_.maxPasses) {
      r.truncated = truncated_ = true;
      nextSeed_ = con.GetRandomState();
      break;
    }
  }
  r.reward = static_cast<double>(game.s.Score) - static_cast<double>(before);
  return r;
}

const std::array<std::uint8_t, kPageBytes>& Environment::Page() const {
  return program_->con.Screen().Bytes();
}
const GameState& Environment::State() const { return program_->game.s; }
std::int64_t Environment::Passes() const { return program_->con.Passes(); }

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
    EpisodeBackend feeder;
    Game* game = nullptr;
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
  std::fclose(out);
  std::string script(text, size);
  std::free(text);
  return script;
}

}  // namespace zorb::agent
