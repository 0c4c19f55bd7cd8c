// The Python module's compiled part: Env and VecEnv over the environment of Environment.h.
// The steps build their results with the Python and NumPy C interfaces directly, as a step of
// the game is far shorter than a general conversion would be.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/media/Picture.h"
#include "python/Environment.h"

namespace py = pybind11;

namespace zorb::agent {

namespace {

constexpr std::int64_t kMostFrameskip = 1'000'000;
constexpr std::int64_t kMostEnvs = 16'384;  // about 220 MB of games
constexpr std::int64_t kMostThreads = 256;
// A thread is worth waking for this many passes of a step's work (about 6 µs): a VecEnv uses
// no more threads than its games' passes a step give such shares.
constexpr std::int64_t kPassesPerThread = 64;
// Between the games of a share, how often a step asks whether to stop.
constexpr std::int64_t kGamesBetweenPolls = 32;

// The keys of the info dict, made once.
enum InfoKey {
  kScore,
  kLives,
  kWave,
  kPasses,
  kSeed,
  kScreen,
  kGame,
  kBlaster,
  kShot,
  kSnail,
  kBat,
  kAnt,
  kSegmentsKey,
  kInfoKeyCount
};
// Matched to InfoKey by position alone, so a new key goes at the same place in both lists, before
// kInfoKeyCount. The module's start-up turns each name into the Python string in keys.
constexpr const char* kInfoKeyNames[kInfoKeyCount] = {
    "score",   "lives", "wave",  "passes", "seed", "screen",  "game",
    "blaster", "shot",  "snail", "bat",    "ant",  "segments"};
PyObject* keys[kInfoKeyCount] = {};  // interned once the module is imported, for its lifetime

// Sets d[key] = a new int, dropping the reference made for it.
void SetInt(PyObject* d, PyObject* key, long long value) {
  PyObject* v = PyLong_FromLongLong(value);
  PyDict_SetItem(d, key, v);
  Py_DECREF(v);
}

// The state as the info dict: score, blasters left, wave, passes, positions (-1000 for an
// object off the field), and the screen, which is always the game's during an episode.
PyObject* NewInfo(const Environment& env) {
  // Returns a new reference, or null with Python's error set when the dict can't be made. The
  // caller must hold the GIL, and the environment must be started, as State() reads its program.
  const GameState& s = env.State();
  PyObject* d = PyDict_New();
  if (!d) return nullptr;
  SetInt(d, keys[kScore], static_cast<long long>(s.Score));
  SetInt(d, keys[kLives], s.BlastersLeft);
  SetInt(d, keys[kWave], s.Wave);
  SetInt(d, keys[kPasses], env.Passes());
  SetInt(d, keys[kSeed], env.EpisodeSeed());
  PyDict_SetItem(d, keys[kScreen], keys[kGame]);
  SetInt(d, keys[kBlaster], s.BlasterPos);
  // The position is reported only while the flag is exactly 1; with any other value the entry is
  // Parked, whatever position the state still holds. The three lines for snail, bat and ant do the
  // same.
  SetInt(d, keys[kShot], s.ShotActive == 1 ? s.ShotPos : Parked);
  SetInt(d, keys[kSnail], s.snail.SnailActive == 1 ? s.snail.SnailPos : Parked);
  SetInt(d, keys[kBat], s.bat.BatActive == 1 ? s.bat.BatPos : Parked);
  SetInt(d, keys[kAnt], s.ant.AntActive == 1 ? s.ant.AntPos : Parked);
  // SegPos is read from index 1, so segment k lands in tuple slot k - 1. PyTuple_SET_ITEM takes
  // over the reference of each new int, so these are not released as in SetInt; the dict takes its
  // own reference to the tuple, which is why segs is.
  PyObject* segs = PyTuple_New(kSegments);
  for (int k = 1; k <= kSegments; ++k)
    PyTuple_SET_ITEM(segs, k - 1, PyLong_FromLong(s.crawler.SegPos[k]));
  PyDict_SetItem(d, keys[kSegmentsKey], segs);
  Py_DECREF(segs);
  return d;
}

// A new (25, 40, 2) array of the page: character and attribute of each cell.
PyObject* NewObservation(const Environment& env) {
  // The page is copied in one piece, so the shape must hold exactly kPageBytes bytes: 25 * 40 * 2
  // = 2000. The last axis is the byte pair of a cell.
  npy_intp dims[3] = {kRows, kCols, 2};
  PyObject* a = PyArray_SimpleNew(3, dims, NPY_UINT8);
  if (a)
    std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(a)), env.Page().data(), kPageBytes);
  return a;
}

// A whole number from Python for an argument named what, in [low, high]: a TypeError for
// anything that is not an integer (a float, a string, a bool), a ValueError out of range.
std::int64_t WholeArgument(py::handle value, const char* what, std::int64_t low,
                           std::int64_t high) {
  // NumPy's bool_ has an index as Python's bool has, and is refused as bool is.
  if (PyBool_Check(value.ptr()) || PyArray_IsScalar(value.ptr(), Bool) ||
      !PyIndex_Check(value.ptr()))
    throw py::type_error(std::string(what) + " must be an integer, not " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
  int overflow = 0;
  py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index) throw py::error_already_set();
  long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0 || v < low || v > high)
    throw py::value_error(std::string(what) + " must be from " + std::to_string(low) + " to " +
                          std::to_string(high) + ", not " + std::string(py::str(value)));
  return v;
}

// None becomes an empty optional, which makes Environment::Reset go on from the generator state it
// has kept.
std::optional<std::uint32_t> SeedArgument(py::handle seed) {
  if (seed.is_none()) return std::nullopt;
  return static_cast<std::uint32_t>(WholeArgument(seed, "seed", 0, kMostSeed));
}

Settings SettingsFrom(py::handle frameskip, bool sound, bool continuousFire, py::handle maxPasses,
                      bool record = true) {
  Settings s;
  s.record = record;
  s.frameskip = static_cast<int>(WholeArgument(frameskip, "frameskip", 1, kMostFrameskip));
  s.sound = sound;
  s.continuousFire = continuousFire;
  if (!maxPasses.is_none())
    s.maxPasses = WholeArgument(maxPasses, "max_passes", 1, std::int64_t{1} << 62);
  return s;
}

// The bytes of a state given back: bytes, or anything with the buffer interface.
std::string_view BytesOf(py::handle state) {
  if (!PyBytes_Check(state.ptr()))
    throw py::type_error("a state is the bytes clone_state() returned, not " +
                         std::string(py::str(py::type::of(state).attr("__name__"))));
  char* data = nullptr;
  Py_ssize_t size = 0;
  PyBytes_AsStringAndSize(state.ptr(), &data, &size);
  return {data, static_cast<std::size_t>(size)};
}

// The page of an environment as an RGB picture, as the window draws it.
py::array Picture(const Environment& env) {
  py::array_t<std::uint8_t> rgb({kPictureHeight, kPictureWidth, 3});
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kPictureWidth) * kPictureHeight);
  RenderPage(env.Page(), true, pixels.data());
  std::uint8_t* out = rgb.mutable_data();
  for (std::uint32_t p : pixels) {
    *out++ = static_cast<std::uint8_t>(p >> 16);
    *out++ = static_cast<std::uint8_t>(p >> 8);
    *out++ = static_cast<std::uint8_t>(p);
  }
  return rgb;
}

// Ctrl+C during a step that holds Python's lock: the signal's handler runs between passes, and
// the exception it raises (KeyboardInterrupt) cuts the step short.
class HeldLockSignals final : public Interruption {
 public:
  bool Poll() override { return PyErr_CheckSignals() != 0; }
};

class Env {
 public:
  Env(py::handle seed, py::handle frameskip, bool sound, bool continuousFire, py::handle maxPasses)
      : env_(SettingsFrom(frameskip, sound, continuousFire, maxPasses),
             static_cast<std::uint32_t>(WholeArgument(seed, "seed", 0, kMostSeed))) {}

  py::tuple Reset(py::handle seed, py::handle options) {
    // Both arguments are checked before the game is touched, options here and seed while the
    // argument of env_.Reset is worked out, so a refused call leaves the current episode as it
    // was.
    if (!options.is_none() && !PyDict_Check(options.ptr()))
      throw py::type_error("options must be a dict or None");
    env_.Reset(SeedArgument(seed));
    PyObject* obs = NewObservation(env_);
    PyObject* info = obs ? NewInfo(env_) : nullptr;
    if (!info) {
      Py_XDECREF(obs);
      throw py::error_already_set();
    }
    return Steal2(obs, info);
  }

  py::object Step(py::handle action) {
    if (!env_.Started()) throw py::value_error("step() before reset(): call reset() first");
    if (!env_.Running())
      throw py::value_error("the episode is over: call reset() before the next step()");
    const int a = static_cast<int>(WholeArgument(action, "action", 0, kActions - 1));
    HeldLockSignals signals;
    StepResult r = env_.Step(a, &signals);
    if (r.interrupted) throw py::error_already_set();
    PyObject* obs = NewObservation(env_);
    PyObject* info = obs ? NewInfo(env_) : nullptr;
    PyObject* reward = info ? PyFloat_FromDouble(r.reward) : nullptr;
    if (!reward) {
      Py_XDECREF(obs);
      Py_XDECREF(info);
      throw py::error_already_set();
    }
    PyObject* t = PyTuple_New(5);
    PyTuple_SET_ITEM(t, 0, obs);
    PyTuple_SET_ITEM(t, 1, reward);
    PyTuple_SET_ITEM(t, 2, PyBool_FromLong(r.terminated));
    PyTuple_SET_ITEM(t, 3, PyBool_FromLong(r.truncated));
    PyTuple_SET_ITEM(t, 4, info);
    return py::reinterpret_steal<py::object>(t);
  }

  py::array Render() const {
    RequireEpisode();
    return Picture(env_);
  }

  std::string Recording() const {
    RequireEpisode();
    return env_.Recording();
  }

  py::bytes CloneState() const {
    std::string body;
    env_.Save(body);
    return py::bytes(FrameState('E', body));
  }
  void RestoreState(py::handle state) {
    std::string_view body = CheckState('E', BytesOf(state));
    env_.Load(body);
    if (!body.empty()) throw StateError("the state has bytes after its end");
  }

  std::int64_t Frameskip() const { return env_.GetSettings().frameskip; }
  // Gives the 0 of "no limit" back as None, the form in which the constructor takes it.
  py::object MaxPasses() const {
    std::int64_t m = env_.GetSettings().maxPasses;
    return m > 0 ? py::object(py::int_(m)) : py::object(py::none());
  }
  std::int64_t Passes() const { return env_.Started() ? env_.Passes() : 0; }

 private:
  // Takes over the references to a and b, which the caller must own and not release afterwards;
  // neither may be null.
  static py::tuple Steal2(PyObject* a, PyObject* b) {
    PyObject* t = PyTuple_New(2);
    PyTuple_SET_ITEM(t, 0, a);
    PyTuple_SET_ITEM(t, 1, b);
    return py::reinterpret_steal<py::tuple>(t);
  }
  void RequireEpisode() const {
    if (!env_.Started()) throw py::value_error("no episode yet: call reset() first");
  }
  Environment env_;
};

// Tells the processor that this thread is spinning (on x86; elsewhere nothing is needed).
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Forks made by this process so far, counted in the child: worker threads do not live on in a
// forked child, so a pool made before the last fork has none.
std::atomic<int> forks{0};

// Ctrl+C during a step that has let go of Python's lock: the caller's thread takes the lock back
// every 10 ms to let the signal's handler run (Python runs handlers on the main thread only,
// between its own instructions), and once the handler has raised, every thread cuts its games'
// steps short at their next pass boundary.
class SignalWatch {
 public:
  static constexpr std::chrono::milliseconds kEvery{10};

  // The caller's side: looks for signals when 10 ms have passed since the last look.
  class Caller final : public Interruption {
   public:
    explicit Caller(SignalWatch& watch) : watch_(watch) {}
    bool Poll() override {
      if (watch_.stop_.load(std::memory_order_relaxed)) return true;
      const auto now = std::chrono::steady_clock::now();
      if (now < watch_.next_) return false;
      watch_.next_ = now + kEvery;
      py::gil_scoped_acquire locked;
      if (PyErr_CheckSignals() != 0) {
        // The exception stays set on this thread for the call to raise.
        watch_.raised_ = true;
        watch_.stop_.store(true, std::memory_order_relaxed);
      }
      return watch_.raised_;
    }

   private:
    SignalWatch& watch_;
  };
  // The other threads' side: only reads whether to stop.
  class Worker final : public Interruption {
   public:
    explicit Worker(const SignalWatch& watch) : watch_(watch) {}
    bool Poll() override { return watch_.stop_.load(std::memory_order_relaxed); }

   private:
    const SignalWatch& watch_;
  };

  SignalWatch() : next_(std::chrono::steady_clock::now() + kEvery) {}
  bool Raised() const { return raised_; }

 private:
  std::atomic<bool> stop_{false};
  bool raised_ = false;
  std::chrono::steady_clock::time_point next_;
};

// Worker threads that each run a share of a job, the caller's thread taking the first share.
// Between jobs they spin a little, then sleep on the job counter.
class Workers {
 public:
  explicit Workers(int count) : born_(forks.load()) {
    for (int w = 1; w < count; ++w) threads_.emplace_back([this, w] { Loop(w); });
  }
  ~Workers() {
    if (Orphaned()) {
      // In a forked child the threads are the parent's: their handles are left unjoined (a
      // few bytes kept for the life of the process), as there is nothing to join or wake.
      new std::vector<std::thread>(std::move(threads_));
      return;
    }
    stopping_ = true;
    generation_.fetch_add(1);
    generation_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  int Count() const { return static_cast<int>(threads_.size()) + 1; }
  // Made before the last fork: in a forked child its threads are gone.
  bool Orphaned() const { return born_ != forks.load(); }

  // Runs job(w) for w = 0 .. Count() - 1 and returns when all have; rethrows the first error.
  // While the caller's thread waits for the others it polls poll (if any).
  template <typename Job>
  void Run(const Job& job, Interruption* poll) {
    job_ = [&job](int w) { job(w); };
    error_ = nullptr;
    remaining_.store(Count() - 1);
    generation_.fetch_add(1);
    generation_.notify_all();
    RunShare(0);
    auto until = std::chrono::steady_clock::now() + kSpin;
    for (int spin = 1; remaining_.load() != 0; ++spin) {
      SpinPause();
      if (spin % 64 != 0 || std::chrono::steady_clock::now() < until) continue;
      // A long wait: the caller looks for signals now and then while it sleeps in short naps.
      if (poll) poll->Poll();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (error_) std::rethrow_exception(error_);
  }

 private:
  // How long a thread spins on an atomic before it sleeps on it: longer than the time between
  // two steps of a Python loop, so that a worker is awake when the next one comes, and short
  // enough that an idle VecEnv costs nothing.
  static constexpr std::chrono::microseconds kSpin{200};

  void RunShare(int w) {
    try {
      job_(w);
    } catch (...) {
      std::lock_guard<std::mutex> lock(errorLock_);
      if (!error_) error_ = std::current_exception();
    }
  }
  void Loop(int w) {
    std::uint64_t seen = 0;
    for (;;) {
      auto until = std::chrono::steady_clock::now() + kSpin;
      for (int spin = 1; generation_.load() == seen; ++spin) {
        SpinPause();
        if (spin % 64 == 0 && std::chrono::steady_clock::now() >= until) generation_.wait(seen);
      }
      seen = generation_.load();
      if (stopping_) return;
      RunShare(w);
      remaining_.fetch_sub(1);
    }
  }

  const int born_;
  std::vector<std::thread> threads_;
  std::function<void(int)> job_;
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<int> remaining_{0};
  std::atomic<bool> stopping_{false};
  std::mutex errorLock_;
  std::exception_ptr error_;
};

// Marks an object busy for the length of a call, refusing a second caller meanwhile.
class BusyGuard {
 public:
  BusyGuard(std::atomic<bool>& busy, const char* what) : busy_(busy) {
    // Tests and sets in one step, so two threads can't both get in. When it throws, the destructor
    // doesn't run, and the flag stays set for the call that holds it.
    if (busy_.exchange(true))
      throw std::runtime_error(std::string(what) +
                               " is already running on this VecEnv in another thread");
  }
  ~BusyGuard() { busy_.store(false); }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  std::atomic<bool>& busy_;
};

class VecEnv {
 public:
  VecEnv(py::handle n, py::handle seed, py::handle frameskip, bool sound, bool continuousFire,
         py::handle maxPasses, py::handle threads, bool record, bool nextStep)
      : n_(WholeArgument(n, "n", 1, kMostEnvs)), nextStep_(nextStep) {
    const Settings settings = SettingsFrom(frameskip, sound, continuousFire, maxPasses, record);
    const auto first = WholeArgument(seed, "seed", 0, kMostSeed);
    if (first + n_ - 1 > kMostSeed)
      throw py::value_error("seed + n - 1 must be at most " + std::to_string(kMostSeed));
    const auto threadCount = WholeArgument(threads, "threads", 1, kMostThreads);
    envs_.reserve(static_cast<std::size_t>(n_));
    for (std::int64_t i = 0; i < n_; ++i)
      envs_.emplace_back(settings, static_cast<std::uint32_t>(first + i));
    const py::ssize_t count = static_cast<py::ssize_t>(n_);
    obs_ =
        py::array_t<std::uint8_t>({count, py::ssize_t{kRows}, py::ssize_t{kCols}, py::ssize_t{2}});
    finalObs_ =
        py::array_t<std::uint8_t>({count, py::ssize_t{kRows}, py::ssize_t{kCols}, py::ssize_t{2}});
    rewards_ = py::array_t<double>(count);
    terminated_ = py::array_t<bool>(count);
    truncated_ = py::array_t<bool>(count);
    finalMask_ = py::array_t<bool>(count);
    score_ = py::array_t<std::int64_t>(count);
    lives_ = py::array_t<std::int64_t>(count);
    wave_ = py::array_t<std::int64_t>(count);
    passes_ = py::array_t<std::int64_t>(count);
    finalScore_ = py::array_t<std::int64_t>(count);
    finalPasses_ = py::array_t<std::int64_t>(count);
    seed_ = py::array_t<std::int64_t>(count);
    // Positions in the game's own width.
    for (py::array_t<std::int16_t>* a : {&blaster_, &shot_, &snail_, &bat_, &ant_})
      *a = py::array_t<std::int16_t>(count);
    segments_ = py::array_t<std::int16_t>({count, py::ssize_t{kSegments}});
    actions_.assign(static_cast<std::size_t>(n_), 0);
    pending_.assign(static_cast<std::size_t>(n_), 0);
    std::memset(finalObs_.mutable_data(), 0, static_cast<std::size_t>(n_) * kPageBytes);
    // The arrays live as long as the VecEnv and are never replaced: their data is written
    // through plain pointers, taken once.
    out_ = {obs_.mutable_data(),         finalObs_.mutable_data(),  rewards_.mutable_data(),
            terminated_.mutable_data(),  truncated_.mutable_data(), finalMask_.mutable_data(),
            score_.mutable_data(),       lives_.mutable_data(),     wave_.mutable_data(),
            passes_.mutable_data(),      seed_.mutable_data(),      finalScore_.mutable_data(),
            finalPasses_.mutable_data(), blaster_.mutable_data(),   shot_.mutable_data(),
            snail_.mutable_data(),       bat_.mutable_data(),       ant_.mutable_data(),
            segments_.mutable_data()};
    infos_ = py::dict();
    infos_["score"] = score_;
    infos_["lives"] = lives_;
    infos_["wave"] = wave_;
    infos_["passes"] = passes_;
    infos_["seed"] = seed_;
    infos_["blaster"] = blaster_;
    infos_["shot"] = shot_;
    infos_["snail"] = snail_;
    infos_["bat"] = bat_;
    infos_["ant"] = ant_;
    infos_["segments"] = segments_;
    // The end of an episode under same-step reset, named as vector libraries name it, and by
    // the names of before.
    py::dict finalInfo;
    finalInfo["score"] = finalScore_;
    finalInfo["passes"] = finalPasses_;
    finalInfo["_score"] = finalMask_;
    finalInfo["_passes"] = finalMask_;
    infos_["final_obs"] = finalObs_;
    infos_["_final_obs"] = finalMask_;
    infos_["final_info"] = finalInfo;
    infos_["_final_info"] = finalMask_;
    infos_["final_observation"] = finalObs_;
    infos_["_final_observation"] = finalMask_;
    infos_["final_score"] = finalScore_;
    infos_["final_passes"] = finalPasses_;
    const std::int64_t useful =
        std::max<std::int64_t>(1, n_ * settings.frameskip / kPassesPerThread);
    workers_ = std::make_unique<Workers>(static_cast<int>(std::min({threadCount, n_, useful})));
  }

  // seed: None, a first seed (game i from seed + i), or a sequence of n seeds or Nones (a None
  // goes on from where that game's generator stands).
  py::tuple Reset(py::handle seed) {
    BusyGuard busy(busy_, "reset()");
    std::vector<std::optional<std::uint32_t>> seeds(static_cast<std::size_t>(n_));
    const bool array0 = PyArray_Check(seed.ptr()) &&
                        PyArray_NDIM(reinterpret_cast<PyArrayObject*>(seed.ptr())) == 0;
    if (!seed.is_none() && !array0 && PySequence_Check(seed.ptr()) &&
        !PyUnicode_Check(seed.ptr()) && !PyBytes_Check(seed.ptr())) {
      py::sequence list = py::reinterpret_borrow<py::sequence>(seed);
      if (static_cast<std::int64_t>(list.size()) != n_)
        throw py::value_error("a list of seeds must have " + std::to_string(n_) + " entries, not " +
                              std::to_string(list.size()));
      for (std::int64_t i = 0; i < n_; ++i) seeds[i] = SeedArgument(list[i]);
    } else if (std::optional<std::uint32_t> first = SeedArgument(seed)) {
      if (*first + n_ - 1 > kMostSeed)
        throw py::value_error("seed + n - 1 must be at most " + std::to_string(kMostSeed));
      for (std::int64_t i = 0; i < n_; ++i) seeds[i] = static_cast<std::uint32_t>(*first + i);
    }
    {
      py::gil_scoped_release unlocked;
      Parallel(nullptr, [&](std::int64_t i, Interruption*) {
        envs_[i].Reset(seeds[i]);
        Publish(i);
        FinalMask()[i] = false;
        pending_[i] = 0;
      });
    }
    started_ = true;
    return py::make_tuple(obs_, Infos());
  }

  py::tuple Step(py::handle actions) {
    BusyGuard busy(busy_, "step()");
    if (!started_) throw py::value_error("step() before reset(): call reset() first");
    ReadActions(actions);
    SignalWatch signals;
    {
      py::gil_scoped_release unlocked;
      Parallel(&signals, [&](std::int64_t i, Interruption* stop) {
        Environment& env = envs_[i];
        if (pending_[i]) {
          // Next-step reset: the step after an episode's end starts the next one, its action
          // unused.
          pending_[i] = 0;
          env.Reset();
          Rewards()[i] = 0;
          Terminated()[i] = Truncated()[i] = false;
          FinalMask()[i] = false;
          Publish(i);
          return;
        }
        StepResult r = env.Step(actions_[i], stop);
        Rewards()[i] = r.reward;
        Terminated()[i] = r.terminated;
        Truncated()[i] = r.truncated;
        const bool done = r.terminated || r.truncated;
        if (done && nextStep_) {
          pending_[i] = 1;
          FinalMask()[i] = false;
          Publish(i);
          return;
        }
        FinalMask()[i] = done;
        if (done) {
          std::memcpy(out_.finalObs + i * kPageBytes, env.Page().data(), kPageBytes);
          out_.finalScore[i] = static_cast<std::int64_t>(env.State().Score);
          out_.finalPasses[i] = env.Passes();
          env.Reset();
        }
        Publish(i);
      });
    }
    // Every game stands between two passes: stepped, cut short or not reached by this call.
    if (signals.Raised()) throw py::error_already_set();
    return py::make_tuple(obs_, rewards_, terminated_, truncated_, Infos());
  }

  py::bytes CloneState() {
    BusyGuard busy(busy_, "clone_state()");
    std::string body;
    auto put = [&body](const auto& v) { body.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(n_), put(nextStep_), put(started_);
    body.append(reinterpret_cast<const char*>(pending_.data()), pending_.size());
    for (const py::array& a : OutputArrays())
      body.append(static_cast<const char*>(a.data()), static_cast<std::size_t>(a.nbytes()));
    for (const Environment& env : envs_) env.Save(body);
    return py::bytes(FrameState('V', body));
  }

  void RestoreState(py::handle state) {
    BusyGuard busy(busy_, "restore_state()");
    std::string_view body = CheckState('V', BytesOf(state));
    auto get = [&body](auto& v) {
      if (body.size() < sizeof v) throw StateError("the state is cut short");
      std::memcpy(&v, body.data(), sizeof v);
      body.remove_prefix(sizeof v);
    };
    std::int64_t n = 0;
    bool nextStep = false, started = false;
    get(n), get(nextStep), get(started);
    if (n != n_)
      throw StateError("the state is of a VecEnv of " + std::to_string(n) + " games, not " +
                       std::to_string(n_));
    if (nextStep != nextStep_)
      throw StateError(std::string("the state is of a VecEnv with ") +
                       (nextStep ? "next" : "same") + "-step reset, not " +
                       (nextStep_ ? "next" : "same") + "-step");
    std::size_t need = pending_.size();
    for (const py::array& a : OutputArrays()) need += static_cast<std::size_t>(a.nbytes());
    if (body.size() < need) throw StateError("the state is cut short");
    std::string_view fixed = body.substr(0, need);
    body.remove_prefix(need);
    std::vector<Environment> envs;
    envs.reserve(envs_.size());
    for (std::int64_t i = 0; i < n_; ++i) {
      envs.emplace_back(envs_[i].GetSettings());
      envs.back().Load(body);
    }
    if (!body.empty()) throw StateError("the state has bytes after its end");
    // All read: only now is anything of this VecEnv changed.
    envs_ = std::move(envs);
    started_ = started;
    std::memcpy(pending_.data(), fixed.data(), pending_.size());
    fixed.remove_prefix(pending_.size());
    for (py::array& a : OutputArrays()) {
      std::memcpy(a.mutable_data(), fixed.data(), static_cast<std::size_t>(a.nbytes()));
      fixed.remove_prefix(static_cast<std::size_t>(a.nbytes()));
    }
    if (started_)
      for (std::int64_t i = 0; i < n_; ++i) Publish(i);
  }

  std::int64_t Size() const { return n_; }
  int Threads() const { return workers_->Count(); }
  bool Record() const { return envs_.front().GetSettings().record; }
  bool NextStep() const { return nextStep_; }
  int Frameskip() const { return envs_.front().GetSettings().frameskip; }

  py::array Render(py::handle i) {
    BusyGuard busy(busy_, "render()");
    const std::int64_t k = WholeArgument(i, "i", 0, n_ - 1);
    if (!started_) throw py::value_error("no episode yet: call reset() first");
    return Picture(envs_[static_cast<std::size_t>(k)]);
  }

  std::string Recording(py::handle i) {
    BusyGuard busy(busy_, "recording()");
    const std::int64_t k = WholeArgument(i, "i", 0, n_ - 1);
    if (!Record())
      throw py::value_error("this VecEnv keeps no recordings: make it with record=True");
    if (!started_) throw py::value_error("no episode yet: call reset() first");
    return envs_[static_cast<std::size_t>(k)].Recording();
  }

 private:
  double* Rewards() { return out_.rewards; }
  bool* Terminated() { return out_.terminated; }
  bool* Truncated() { return out_.truncated; }
  bool* FinalMask() { return out_.finalMask; }

  // The arrays a step writes that the games' state does not give again (Publish does the rest).
  std::vector<py::array> OutputArrays() const {
    return {rewards_, terminated_, truncated_, finalMask_, finalObs_, finalScore_, finalPasses_};
  }

  // A new dict of the same arrays at every call, so that a wrapper that adds its own keys
  // to it adds them to that call's only.
  py::dict Infos() const {
    PyObject* d = PyDict_Copy(infos_.ptr());
    if (!d) throw py::error_already_set();
    return py::reinterpret_steal<py::dict>(d);
  }

  // Writes environment i's page and state into the arrays.
  void Publish(std::int64_t i) {
    const Environment& env = envs_[i];
    std::memcpy(out_.obs + i * kPageBytes, env.Page().data(), kPageBytes);
    const GameState& s = env.State();
    out_.score[i] = static_cast<std::int64_t>(s.Score);
    out_.lives[i] = s.BlastersLeft;
    out_.wave[i] = s.Wave;
    out_.passes[i] = env.Passes();
    out_.seed[i] = env.EpisodeSeed();
    out_.blaster[i] = s.BlasterPos;
    out_.shot[i] = s.ShotActive == 1 ? s.ShotPos : Parked;
    out_.snail[i] = s.snail.SnailActive == 1 ? s.snail.SnailPos : Parked;
    out_.bat[i] = s.bat.BatActive == 1 ? s.bat.BatPos : Parked;
    out_.ant[i] = s.ant.AntActive == 1 ? s.ant.AntPos : Parked;
    std::memcpy(out_.segments + i * kSegments, s.crawler.SegPos.data() + 1,
                kSegments * sizeof(std::int16_t));
  }

  // The actions as n integers from 0 to 17, from any integer array or sequence of that shape.
  void ReadActions(py::handle actions) {
    py::array a = py::array::ensure(actions);
    if (!a) throw py::type_error("actions must be an array of integers");
    const char kind = a.dtype().kind();
    // Turns away floats and also bools, whose kind is 'b', before the conversion below could
    // quietly make integers of them.
    if (kind != 'i' && kind != 'u')
      throw py::type_error("actions must be integers, not an array of dtype " +
                           std::string(py::str(a.dtype())));
    if (a.ndim() != 1 || a.shape(0) != n_)
      throw py::value_error("actions must have shape (" + std::to_string(n_) + ",), not " +
                            std::string(py::str(py::tuple(py::cast(
                                std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim()))))));
    // An unsigned 64-bit value from 2**63 up turns negative here, so the range check still refuses
    // it.
    py::array_t<std::int64_t, py::array::forcecast> v(a);
    auto r = v.unchecked<1>();
    for (std::int64_t i = 0; i < n_; ++i) {
      std::int64_t x = r(i);
      if (x < 0 || x >= kActions)
        throw py::value_error("actions[" + std::to_string(i) + "] must be from 0 to " +
                              std::to_string(kActions - 1) + ", not " + std::to_string(x));
      actions_[static_cast<std::size_t>(i)] = static_cast<int>(x);
    }
  }

  // Runs f(i, stop) for every environment, the environments shared out among the workers.
  // With signals, the games of each share are stepped until a signal's handler raises; stop is
  // what each game's step asks between its passes.
  template <typename F>
  void Parallel(SignalWatch* signals, const F& f) {
    // In a forked child the pool's threads stayed in the parent: a new pool starts here.
    if (workers_->Orphaned()) workers_ = std::make_unique<Workers>(workers_->Count());
    const int count = workers_->Count();
    std::optional<SignalWatch::Caller> caller;
    std::optional<SignalWatch::Worker> worker;
    if (signals) caller.emplace(*signals), worker.emplace(*signals);
    auto share = [&](std::int64_t from, std::int64_t to, Interruption* stop) {
      for (std::int64_t i = from; i < to; ++i) {
        if (stop && i % kGamesBetweenPolls == 0 && stop->Poll()) return;
        f(i, stop);
      }
    };
    if (count == 1) return share(0, n_, signals ? &*caller : nullptr);
    workers_->Run(
        [&](int w) {
          Interruption* stop = nullptr;
          if (signals) stop = w == 0 ? static_cast<Interruption*>(&*caller) : &*worker;
          share(n_ * w / count, n_ * (w + 1) / count, stop);
        },
        signals ? &*caller : nullptr);
  }

  std::int64_t n_;
  std::vector<Environment> envs_;
  std::vector<int> actions_;
  const bool nextStep_;                // an ended game is reset by the next step, not this one
  std::vector<std::uint8_t> pending_;  // with nextStep_: game i ended on the last step
  py::array_t<std::uint8_t> obs_, finalObs_;
  py::array_t<double> rewards_;
  py::array_t<bool> terminated_, truncated_, finalMask_;
  py::array_t<std::int64_t> score_, lives_, wave_, passes_, finalScore_, finalPasses_;
  py::array_t<std::int64_t> seed_;
  py::array_t<std::int16_t> blaster_, shot_, snail_, bat_, ant_, segments_;
  py::dict infos_;
  struct Out {
    std::uint8_t *obs, *finalObs;
    double* rewards;
    bool *terminated, *truncated, *finalMask;
    std::int64_t *score, *lives, *wave, *passes, *seed, *finalScore, *finalPasses;
    std::int16_t *blaster, *shot, *snail, *bat, *ant, *segments;
  } out_{};
  // Declared after the environments and arrays, so it is destroyed, and its threads joined, before
  // them.
  std::unique_ptr<Workers> workers_;
  std::atomic<bool> busy_{false};
  bool started_ = false;
};

}  // namespace

}  // namespace zorb::agent

PYBIND11_MODULE(_zorbling, m) {
  using namespace zorb::agent;
  if (_import_array() < 0) throw py::error_already_set();
  pthread_atfork(nullptr, nullptr, [] { forks.fetch_add(1); });
  for (int k = 0; k < kInfoKeyCount; ++k)
    if (!(keys[k] = PyUnicode_InternFromString(kInfoKeyNames[k]))) throw py::error_already_set();
  m.doc() = "The compiled part of the zorbling module: Env and VecEnv.";
  // The games are the only large allocations: say so rather than "std::bad_alloc".
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const StateError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::bad_alloc&) {
      PyErr_SetString(PyExc_MemoryError,
                      "not enough memory for the games (each takes about 14 kB, more with "
                      "its recording)");
    }
  });
  m.attr("ACTION_COUNT") = kActions;
  m.attr("MAX_SEED") = kMostSeed;
  py::list names;
  for (int a = 0; a < kActions; ++a) names.append(ActionName(a));
  m.attr("ACTION_MEANINGS") = py::tuple(names);

  py::class_<Env>(m, "Env")
      .def(py::init<py::handle, py::handle, bool, bool, py::handle>(), py::arg("seed") = 0,
           py::arg("frameskip") = 1, py::arg("sound") = false, py::arg("continuous_fire") = true,
           py::arg("max_passes") = py::none())
      .def("reset", &Env::Reset, py::kw_only(), py::arg("seed") = py::none(),
           py::arg("options") = py::none())
      .def("step", &Env::Step, py::arg("action"))
      .def("render", &Env::Render)
      .def("recording", &Env::Recording)
      .def("close", [](Env&) {})
      .def("clone_state", &Env::CloneState)
      .def("restore_state", &Env::RestoreState, py::arg("state"))
      .def_property_readonly("frameskip", &Env::Frameskip)
      .def_property_readonly("max_passes", &Env::MaxPasses)
      .def_property_readonly("passes", &Env::Passes);

  py::class_<VecEnv>(m, "VecEnv")
      .def(py::init<py::handle, py::handle, py::handle, bool, bool, py::handle, py::handle, bool,
                    bool>(),
           py::arg("n"), py::arg("seed") = 0, py::arg("frameskip") = 1, py::arg("sound") = false,
           py::arg("continuous_fire") = true, py::arg("max_passes") = py::none(),
           py::arg("threads") = 1, py::arg("record") = false, py::arg("next_step") = false)
      .def("render_game", &VecEnv::Render, py::arg("i"))
      .def("clone_state", &VecEnv::CloneState)
      .def("restore_state", &VecEnv::RestoreState, py::arg("state"))
      .def_property_readonly("next_step", &VecEnv::NextStep)
      .def_property_readonly("frameskip", &VecEnv::Frameskip)
      .def("recording", &VecEnv::Recording, py::arg("i"))
      .def_property_readonly("record", &VecEnv::Record)
      .def("reset", &VecEnv::Reset, py::kw_only(), py::arg("seed") = py::none())
      .def("step", &VecEnv::Step, py::arg("actions"))
      .def("close", [](VecEnv&) {})
      .def_property_readonly("num_envs", &VecEnv::Size)
      .def_property_readonly("threads", &VecEnv::Threads)
      .def("__len__", &VecEnv::Size);
}
