"""ZORBLING as an environment for agents that learn to play it.

    import zorbling
    env = zorbling.Env(seed=7)
    obs, info = env.reset()
    total = 0.0
    while True:
        obs, reward, terminated, truncated, info = env.step(env.action_space.sample())
        total += reward
        if terminated or truncated:
            break
    print(total, info["score"])        # the same number

Env(seed=0, frameskip=1, sound=False, continuous_fire=True, max_passes=None) plays one game
at a time; VecEnv(n, ...) steps n games in one call, writing into arrays it keeps. Both run the
game's own code, from the notice screen to the game's first pass, then one step per action.

When Gymnasium can be imported, Env is a gymnasium.Env and VecEnv a
gymnasium.vector.VectorEnv, their spaces are Gymnasium's, and gymnasium.make("Zorbling-v0")
makes an Env; without it they work the same with the module's own spaces.

Observations are uint8 arrays of shape OBSERVATION_SHAPE, (25, 40, 2): the character (code
page 437) and the attribute (colours) of every cell of the text page. Actions are integers 0
to ACTION_COUNT - 1 (17), in the order of ACTION_MEANINGS: nothing, fire, the eight
directions, the eight directions with fire. The reward of a step is the score it gained, so an
episode's rewards add up to its final score. render() gives an RGB picture of RENDER_SHAPE,
(400, 640, 3).
"""

import enum
import operator

import numpy

from . import _zorbling
from ._zorbling import ACTION_COUNT, ACTION_MEANINGS, MAX_SEED

__all__ = ["ACTION_COUNT", "ACTION_MEANINGS", "MAX_SEED", "OBSERVATION_SHAPE", "RENDER_SHAPE",
           "AutoresetMode", "Box", "Discrete", "MultiDiscrete", "Env", "VecEnv", "GYMNASIUM"]

OBSERVATION_SHAPE = (25, 40, 2)
RENDER_SHAPE = (400, 640, 3)

try:
    import gymnasium
    import gymnasium.vector
except ImportError:
    gymnasium = None

# True when Env and VecEnv are Gymnasium's classes.
GYMNASIUM = gymnasium is not None


def _whole(x):
    """x as a Python int when it is an integer of any kind (not a bool), else None."""
    if isinstance(x, (bool, numpy.bool_)):
        return None
    try:
        return operator.index(x)
    except TypeError:
        return None


class Discrete:
    """The actions, described as Gymnasium's Discrete(18) is, for when Gymnasium is absent."""

    def __init__(self, n, seed=None):
        self.n = int(n)
        self.start = 0
        self.shape = ()
        self.dtype = numpy.dtype(numpy.int64)
        self.np_random = numpy.random.default_rng(seed)

    def seed(self, seed=None):
        self.np_random = numpy.random.default_rng(seed)
        return [seed]

    def sample(self):
        return numpy.int64(self.np_random.integers(self.n))

    def contains(self, x):
        if isinstance(x, numpy.ndarray) and x.shape == () and x.dtype.kind in "iu":
            x = x.item()
        v = _whole(x)
        return v is not None and 0 <= v < self.n

    __contains__ = contains

    def __eq__(self, other):
        return isinstance(other, Discrete) and other.n == self.n

    def __repr__(self):
        return "Discrete(%d)" % self.n


class MultiDiscrete:
    """A VecEnv's actions, one Discrete(18) a game, as Gymnasium's MultiDiscrete describes them."""

    def __init__(self, nvec, seed=None):
        self.nvec = numpy.asarray(nvec, dtype=numpy.int64)
        self.shape = self.nvec.shape
        self.dtype = numpy.dtype(numpy.int64)
        self.np_random = numpy.random.default_rng(seed)

    def seed(self, seed=None):
        self.np_random = numpy.random.default_rng(seed)
        return [seed]

    def sample(self):
        return self.np_random.integers(self.nvec)

    def contains(self, x):
        x = numpy.asarray(x)
        return (x.shape == self.shape and x.dtype.kind in "iu" and bool(numpy.all(x >= 0))
                and bool(numpy.all(x < self.nvec)))

    __contains__ = contains

    def __eq__(self, other):
        return isinstance(other, MultiDiscrete) and numpy.array_equal(other.nvec, self.nvec)

    def __repr__(self):
        return "MultiDiscrete(%s)" % self.nvec


class Box:
    """The observations, described as Gymnasium's Box(0, 255, (25, 40, 2), uint8) is."""

    def __init__(self, low, high, shape, dtype, seed=None):
        self.shape = tuple(shape)
        self.dtype = numpy.dtype(dtype)
        # Every element has the same bounds: read-only views of one value each, so that the
        # batched space of a large VecEnv takes no memory.
        self.low = numpy.broadcast_to(numpy.array(low, self.dtype), self.shape)
        self.high = numpy.broadcast_to(numpy.array(high, self.dtype), self.shape)
        self.np_random = numpy.random.default_rng(seed)

    def seed(self, seed=None):
        self.np_random = numpy.random.default_rng(seed)
        return [seed]

    def sample(self):
        return self.np_random.integers(self.low.flat[0], self.high.flat[0], self.shape,
                                       self.dtype, endpoint=True)

    def contains(self, x):
        return (isinstance(x, numpy.ndarray) and x.shape == self.shape and x.dtype == self.dtype
                and bool(numpy.all(x >= self.low)) and bool(numpy.all(x <= self.high)))

    __contains__ = contains

    def __eq__(self, other):
        return (isinstance(other, Box) and other.shape == self.shape and other.dtype == self.dtype
                and numpy.array_equal(other.low, self.low)
                and numpy.array_equal(other.high, self.high))

    def __repr__(self):
        return "Box(%d, %d, %s, %s)" % (self.low.flat[0], self.high.flat[0], self.shape,
                                        self.dtype)



class _AutoresetMode(enum.Enum):
    """How a VecEnv resets a game that has ended, by the names vector libraries use."""
    NEXT_STEP = "NextStep"
    SAME_STEP = "SameStep"
    DISABLED = "Disabled"


try:
    # Gymnasium's own from 1.1 on; 1.0 has none, and its vector envs reset on the next step.
    from gymnasium.vector import AutoresetMode
except ImportError:
    AutoresetMode = _AutoresetMode

if GYMNASIUM:
    def _observation_space(n=None):
        shape = OBSERVATION_SHAPE if n is None else (n,) + OBSERVATION_SHAPE
        return gymnasium.spaces.Box(0, 255, shape, numpy.uint8)

    def _action_space(n=None):
        if n is None:
            return gymnasium.spaces.Discrete(ACTION_COUNT)
        return gymnasium.spaces.MultiDiscrete(numpy.full(n, ACTION_COUNT, numpy.int64))

    _ENV_BASES = (_zorbling.Env, gymnasium.Env)
    _VEC_BASES = (_zorbling.VecEnv, gymnasium.vector.VectorEnv)
else:
    def _observation_space(n=None):
        shape = OBSERVATION_SHAPE if n is None else (n,) + OBSERVATION_SHAPE
        return Box(0, 255, shape, numpy.uint8)

    def _action_space(n=None):
        if n is None:
            return Discrete(ACTION_COUNT)
        return MultiDiscrete(numpy.full(n, ACTION_COUNT, numpy.int64))

    _ENV_BASES = (_zorbling.Env,)
    _VEC_BASES = (_zorbling.VecEnv,)

_RENDER_MODES = ("rgb_array",)


def _render_mode(mode):
    if mode is not None and mode not in _RENDER_MODES:
        raise ValueError("render_mode must be None or 'rgb_array', not %r" % (mode,))
    return mode


def _autoreset_mode(mode):
    """The AutoresetMode named by mode: the enum itself (ours or Gymnasium's) or its value."""
    value = getattr(mode, "value", mode)
    if value == AutoresetMode.SAME_STEP.value:
        return AutoresetMode.SAME_STEP
    if value == AutoresetMode.NEXT_STEP.value:
        return AutoresetMode.NEXT_STEP
    raise ValueError("autoreset_mode must be AutoresetMode.SAME_STEP or NEXT_STEP ('SameStep' "
                     "or 'NextStep'), not %r" % (mode,))


class Env(*_ENV_BASES):
    """One game at a time: reset(*, seed=None, options=None) -> (obs, info);
    step(action) -> (obs, reward, terminated, truncated, info)."""

    metadata = {"render_modes": list(_RENDER_MODES), "render_fps": 120}
    reward_range = (0.0, float("inf"))

    def __init__(self, seed=0, frameskip=1, sound=False, continuous_fire=True, max_passes=None,
                 render_mode="rgb_array"):
        _zorbling.Env.__init__(self, seed, frameskip, sound, continuous_fire, max_passes)
        self.render_mode = _render_mode(render_mode)
        # Each Env has spaces of its own, so that seeding one seeds no other.
        self.observation_space = _observation_space()
        self.action_space = _action_space()

    def reset(self, *, seed=None, options=None):
        result = _zorbling.Env.reset(self, seed=seed, options=options)
        if seed is not None and GYMNASIUM:
            gymnasium.Env.reset(self, seed=operator.index(seed))  # the env's np_random
        return result

    def render(self):
        """The page as an RGB picture of RENDER_SHAPE (None with render_mode None)."""
        if self.render_mode is None:
            return None
        return _zorbling.Env.render(self)

    def close(self):
        """Nothing to give back."""

    @property
    def unwrapped(self):
        return self

    def get_action_meanings(self):
        return list(ACTION_MEANINGS)

    def clone_state(self):
        """The whole state (settings, generator, game, the episode's keys) as bytes."""
        return _zorbling.Env.clone_state(self)

    def restore_state(self, state):
        """Puts back a state clone_state() returned; the env then goes on from there. A state of
        another version or build, or a damaged one, raises ValueError and changes nothing."""
        _zorbling.Env.restore_state(self, state)

    def __reduce__(self):
        return _restore_env, (type(self), self.clone_state(), self.__dict__.copy())

    def __repr__(self):
        return "zorbling.Env(frameskip=%d, max_passes=%r)" % (self.frameskip, self.max_passes)


def _restore_env(cls, state, attributes):
    env = cls.__new__(cls)
    _zorbling.Env.__init__(env)
    env.restore_state(state)
    env.__dict__.update(attributes)
    return env


class VecEnv(*_VEC_BASES):
    """n games stepped in one call, into arrays made once: reset(*, seed=None, options=None) ->
    (obs, infos); step(actions) -> (obs, rewards, terminated, truncated, infos)."""

    def __init__(self, n=None, seed=0, frameskip=1, sound=False, continuous_fire=True,
                 max_passes=None, threads=1, record=False, autoreset_mode=AutoresetMode.SAME_STEP,
                 render_mode=None, num_envs=None):
        if n is None:
            n = num_envs
        elif num_envs is not None and num_envs != n:
            raise ValueError("n and num_envs differ")
        if n is None:
            raise TypeError("VecEnv() needs the number of games, n")
        mode = _autoreset_mode(autoreset_mode)
        _zorbling.VecEnv.__init__(self, n, seed, frameskip, sound, continuous_fire, max_passes,
                                  threads, bool(record), mode == AutoresetMode.NEXT_STEP)
        self.render_mode = _render_mode(render_mode)
        self.metadata = {"render_modes": list(_RENDER_MODES), "render_fps": 120,
                         "autoreset_mode": mode}
        self.single_observation_space = _observation_space()
        self.single_action_space = _action_space()
        self.observation_space = _observation_space(self.num_envs)
        self.action_space = _action_space(self.num_envs)
        self.closed = False

    def reset(self, *, seed=None, options=None):
        if options is not None and not isinstance(options, dict):
            raise TypeError("options must be a dict or None")
        result = _zorbling.VecEnv.reset(self, seed=seed)
        if GYMNASIUM and seed is not None and _whole(seed) is not None:
            self._np_random, self._np_random_seed = gymnasium.utils.seeding.np_random(
                operator.index(seed))
        return result

    def render(self):
        """Every game's page as an RGB picture (a tuple of n), or None with render_mode None."""
        if self.render_mode is None:
            return None
        return tuple(self.render_game(i) for i in range(self.num_envs))

    def close(self, **kwargs):
        self.closed = True

    @property
    def unwrapped(self):
        return self

    def clone_state(self):
        """The whole state of every game, and of the last call's arrays, as bytes."""
        return _zorbling.VecEnv.clone_state(self)

    def restore_state(self, state):
        """Puts back a state clone_state() of a VecEnv of as many games and the same reset mode
        returned. A state of another version or build, or a damaged one, raises ValueError and
        changes nothing."""
        _zorbling.VecEnv.restore_state(self, state)

    def __reduce__(self):
        shape = dict(n=self.num_envs, frameskip=self.frameskip, threads=self.threads,
                     record=self.record, autoreset_mode=self.metadata["autoreset_mode"].value)
        # The batched observation space is made again rather than stored: Gymnasium's holds
        # its bounds in full, 4 kB a game.
        attributes = {k: v for k, v in self.__dict__.items() if k != "observation_space"}
        return _restore_vec, (type(self), shape, self.clone_state(), attributes)

    def __repr__(self):
        return "zorbling.VecEnv(%d, threads=%d)" % (self.num_envs, self.threads)


def _restore_vec(cls, shape, state, attributes):
    vec = cls.__new__(cls)
    # The threads a VecEnv uses follow its games' frameskip: made with it, it has as many.
    _zorbling.VecEnv.__init__(vec, shape["n"], 0, shape["frameskip"], False, True, None,
                              shape["threads"], shape["record"],
                              shape["autoreset_mode"] == "NextStep")
    vec.restore_state(state)
    vec.observation_space = _observation_space(shape["n"])
    vec.__dict__.update(attributes)
    return vec


if GYMNASIUM and "Zorbling-v0" not in gymnasium.registry:
    gymnasium.register(id="Zorbling-v0", entry_point="zorbling:Env",
                       vector_entry_point="zorbling:VecEnv")
