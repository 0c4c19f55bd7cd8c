// The game as an environment for agents that learn to play it: the program runs from its
// start-up to the start of a game as a player would (any key on the notice screen, the space
// bar on the title board, the two answers), with the generator's state chosen for the game;
// then every step holds the keys of one action for a few game passes, and the reward is the
// score those passes gained. Every rule is the game's own: the screens, StartGame's set-up and
// GamePass run as they run in the program.
//
// A recording runs the episode again from its start with the recorder around the backend, the
// same actions at the same passes, so that its script is exactly the one --record would write
// of that run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/Console.h"
#include "game/State.h"

namespace zorb::agent {

// The actions: nothing, fire, the eight directions, the eight directions with fire.
inline constexpr int kActions = 18;
// The keys an action holds, by their bits in the keyboard bytes.
std::uint8_t KeysOf(int action);
// The name of an action ("NOOP", "FIRE", "UP", ..., "DOWNLEFTFIRE").
const char* ActionName(int action);

// The generator's state is 24 bits.
inline constexpr std::uint32_t kMostSeed = 0xFFFFFF;

struct Settings {
  int frameskip = 1;           // game passes a step
  bool sound = false;          // the answer to "Sound (Y/N)?"
  bool continuousFire = true;  // the answer to the continuous-fire question
  std::int64_t maxPasses = 0;  // an episode is truncated after this many passes; 0: never
  bool record = true;          // keep the episode's key changes, for Recording()
};

// A snapshot that cannot be read: damaged, cut short, or of another version or build.
struct StateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The frame around snapshots: a header naming the format, the module's version and the
// layout of the machine, then the body, then the CRC-32 of all that. Check returns the body,
// or throws StateError saying what is wrong. kind tells an Env's snapshot from a VecEnv's.
std::string FrameState(char kind, const std::string& body);
std::string_view CheckState(char kind, std::string_view state);

struct StepResult {
  double reward = 0;
  bool terminated = false;   // this step lost the last blaster
  bool truncated = false;    // this step reached maxPasses
  bool interrupted = false;  // the step was cut short between two passes
};

// Asked between the passes of a long step whether to cut it short (Ctrl+C): Step asks every
// kPollPasses passes.
class Interruption {
 public:
  static constexpr int kPollPasses = 256;
  virtual bool Poll() = 0;

 protected:
  ~Interruption() = default;
};

class Environment {
 public:
  explicit Environment(Settings settings, std::uint32_t seed = 0);
  ~Environment();
  Environment(Environment&&) noexcept;
  Environment& operator=(Environment&&) noexcept;

  // Starts an episode. With a seed (at most kMostSeed) the game's generator starts from it;
  // without, the first episode takes the constructor's seed and each later one the state the
  // generator was left in by the episode before, so a run of episodes is one random stream.
  void Reset(std::optional<std::uint32_t> seed = std::nullopt);
  // One step of action (0 to kActions - 1): at most frameskip passes, fewer when the game ends
  // or the episode reaches maxPasses, or when stop asks to cut the step short: the game then
  // stands between two passes, the next step goes on from there, and the points of the cut
  // step are the next step's reward. Only while Running().
  StepResult Step(int action, Interruption* stop = nullptr);

  bool Started() const { return program_ != nullptr; }
  // An episode has been started and has neither terminated nor been truncated.
  bool Running() const { return program_ && !terminated_ && !truncated_; }
  bool Terminated() const { return terminated_; }
  bool Truncated() const { return truncated_; }

  // Only once Started().
  const std::array<std::uint8_t, kPageBytes>& Page() const;
  const GameState& State() const;
  std::int64_t Passes() const;  // game passes of this episode
  std::uint32_t EpisodeSeed() const { return episodeSeed_; }
  const Settings& GetSettings() const { return settings_; }

  // The episode so far as a headless script, ending with its expect lines: `zorbling --headless
  // --script` replays it with status 0. Only once Started(), and only with settings.record.
  std::string Recording() const;

  // The whole environment (settings, generator, machine, game, front end, the episode's keys)
  // appended to out as bytes, and read back from the front of in, which then starts after it.
  // Load throws StateError for bytes that are not such a state; the environment is then left
  // as it was.
  void Save(std::string& out) const;
  void Load(std::string_view& in);

 private:
  struct Program;
  Settings settings_;
  std::uint32_t nextSeed_;
  std::uint32_t episodeSeed_ = 0;
  std::unique_ptr<Program> program_;
  std::uint8_t held_ = 0;  // the keys held now
  bool terminated_ = false;
  bool truncated_ = false;
  double carried_ = 0;  // the points of a step cut short, for the next step's reward
  // The keys held from each pass on where they changed: (the pass, counted from 1; the keys).
  std::vector<std::pair<std::int64_t, std::uint8_t>> changes_;
};

}  // namespace zorb::agent
