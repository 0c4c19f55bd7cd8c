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

Observations are uint8 arrays of shape (25, 40, 2): the character (code page 437) and the
attribute (colours) of every cell of the text page. Actions are integers 0 to 17, in the order
of ACTION_MEANINGS: nothing, fire, the eight directions, the eight directions with fire. The
reward of a step is the score it gained, so an episode's rewards add up to its final score.
"""

from ._zorbling import ACTION_COUNT, ACTION_MEANINGS, MAX_SEED, Env, VecEnv

__all__ = ["ACTION_COUNT", "ACTION_MEANINGS", "MAX_SEED", "Env", "VecEnv", "OBSERVATION_SHAPE",
           "RENDER_SHAPE"]

OBSERVATION_SHAPE = (25, 40, 2)
RENDER_SHAPE = (400, 640, 3)


class Discrete:
    """The actions, described as Gymnasium's Discrete(18) is, for when Gymnasium is absent."""

    def __init__(self, n):
        self.n = n
        self.shape = ()
        self.dtype = "int64"
        self._rng = None

    def sample(self):
        import random
        if self._rng is None:
            self._rng = random.Random()
        return self._rng.randrange(self.n)

    def seed(self, seed=None):
        import random
        self._rng = random.Random(seed)

    def contains(self, x):
        return isinstance(x, int) and not isinstance(x, bool) and 0 <= x < self.n

    def __repr__(self):
        return "Discrete(%d)" % self.n


class Box:
    """The observations, described as Gymnasium's Box(0, 255, (25, 40, 2), uint8) is."""

    def __init__(self, low, high, shape, dtype):
        self.low = low
        self.high = high
        self.shape = shape
        self.dtype = dtype

    def contains(self, x):
        import numpy
        return isinstance(x, numpy.ndarray) and x.shape == self.shape and x.dtype == self.dtype

    def __repr__(self):
        return "Box(%d, %d, %s, %s)" % (self.low, self.high, self.shape, self.dtype)


def _spaces():
    import numpy
    try:
        import gymnasium.spaces as spaces
    except ImportError:
        return Box(0, 255, OBSERVATION_SHAPE, numpy.dtype(numpy.uint8)), Discrete(ACTION_COUNT)
    return (spaces.Box(0, 255, OBSERVATION_SHAPE, numpy.uint8), spaces.Discrete(ACTION_COUNT))


Env.observation_space, Env.action_space = _spaces()
Env.metadata = {"render_modes": ["rgb_array"], "render_fps": 120}
Env.render_mode = "rgb_array"
Env.reward_range = (0.0, float("inf"))
Env.unwrapped = property(lambda self: self)
Env.get_action_meanings = lambda self: list(ACTION_MEANINGS)
VecEnv.single_observation_space, VecEnv.single_action_space = _spaces()
VecEnv.metadata = Env.metadata
