"""The module for agents: its episodes are the program's games, step for step.

Run by ctest with the module's folder on PYTHONPATH and the program's path in ZORBLING_PROGRAM.
"""
import copy
import json
import os
import pickle
import signal
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import zlib

import numpy

import zorbling

PROGRAM = os.environ.get("ZORBLING_PROGRAM", "build/zorbling")


def actions(seed, count):
    """A fixed stream of actions that a seed chooses."""
    rng = numpy.random.default_rng(seed)
    return [int(a) for a in rng.integers(0, zorbling.ACTION_COUNT, count)]


def play(env, stream, seed=None):
    """Plays one episode on the actions of stream (repeated as needed). Returns the
    observations, the rewards and the last step's info, terminated and truncated."""
    obs, info = env.reset(seed=seed)
    seen, rewards = [obs.copy()], []
    i = 0
    while True:
        obs, reward, terminated, truncated, info = env.step(stream[i % len(stream)])
        i += 1
        seen.append(obs.copy())
        rewards.append(reward)
        if terminated or truncated:
            return seen, rewards, info, terminated, truncated


def replay(script):
    """Runs a script headless; returns its status and standard error."""
    with tempfile.NamedTemporaryFile("w", suffix=".zs", delete=False) as f:
        f.write(script)
    try:
        done = subprocess.run([PROGRAM, "--headless", "--script", f.name], capture_output=True,
                              text=True, timeout=120)
    finally:
        os.unlink(f.name)
    return done.returncode, done.stderr


def expected_state(script):
    """The object of the recording's expect state line."""
    line = [l for l in script.splitlines() if l.startswith("expect state ")][-1]
    return json.loads(line[len("expect state "):])


class Episodes(unittest.TestCase):
    def test_the_same_seed_and_actions_give_the_same_episode(self):
        stream = actions(1, 500)
        for frameskip in (1, 4):
            with self.subTest(frameskip=frameskip):
                a = play(zorbling.Env(seed=11, frameskip=frameskip), stream)
                b = play(zorbling.Env(seed=11, frameskip=frameskip), stream)
                self.assertEqual(len(a[0]), len(b[0]))
                for x, y in zip(a[0], b[0]):
                    numpy.testing.assert_array_equal(x, y)
                self.assertEqual(a[1], b[1])
        other = play(zorbling.Env(seed=12), stream)
        first = play(zorbling.Env(seed=11), stream)
        self.assertNotEqual(first[1], other[1])

    def test_rewards_add_up_to_the_score_and_the_recording_replays(self):
        cases = [
            ("random actions", dict(seed=3), actions(3, 4000), None),
            ("fire held, four passes a step", dict(seed=16777215, frameskip=4), [1], None),
            ("left and fire, sound on, no continuous fire",
             dict(seed=0, sound=True, continuous_fire=False), [12, 1, 11], None),
            ("truncated", dict(seed=9, max_passes=777), actions(9, 100), None),
            ("a seed given to reset", dict(seed=5), actions(5, 300), 4242),
        ]
        for what, settings, stream, seed in cases:
            with self.subTest(what):
                env = zorbling.Env(**settings)
                _, rewards, info, terminated, truncated = play(env, stream, seed)
                self.assertEqual(sum(rewards), info["score"])
                self.assertEqual(truncated, "max_passes" in settings)
                self.assertEqual(terminated, not truncated)
                script = env.recording()
                status, err = replay(script)
                self.assertEqual(status, 0, err)
                state = expected_state(script)
                self.assertEqual(state["Score"], sum(rewards))
                if terminated:
                    # The game ended on the episode's last pass: the final state is the front
                    # end's first poll, after no further pass.
                    self.assertEqual(state["passes"], info["passes"])
                    self.assertEqual(state["BlastersLeft"], 0)
                    self.assertEqual(info["lives"], 0)
                else:
                    self.assertEqual(info["passes"], 777)
                    self.assertEqual(state["passes"], 778)  # taken as the next pass starts

    def test_terminated_comes_on_the_pass_that_loses_the_last_blaster(self):
        env = zorbling.Env(seed=21)
        env.reset()
        lives, passes = [], []
        while True:
            _, _, terminated, truncated, info = env.step(0)
            lives.append(info["lives"])
            passes.append(info["passes"])
            if terminated:
                break
        self.assertFalse(truncated)
        self.assertEqual(lives[-1], 0)
        self.assertTrue(all(l > 0 for l in lives[:-1]))
        self.assertEqual(passes, list(range(1, len(passes) + 1)))
        with self.assertRaisesRegex(ValueError, "reset"):
            env.step(0)
        # A recording made after the end still replays.
        self.assertEqual(replay(env.recording())[0], 0)

    def test_reset_without_a_seed_goes_on_with_the_generator(self):
        stream = actions(7, 200)
        env = zorbling.Env(seed=30)
        first = play(env, stream)
        second = play(env, stream)
        again = zorbling.Env(seed=30)
        self.assertEqual(play(again, stream)[1], first[1])
        self.assertEqual(play(again, stream)[1], second[1])
        self.assertNotEqual(first[1], second[1])
        self.assertEqual(replay(env.recording())[0], 0)

    def test_the_observation_is_the_page(self):
        env = zorbling.Env(seed=2)
        obs, info = env.reset()
        self.assertEqual(obs.shape, (25, 40, 2))
        self.assertEqual(obs.dtype, numpy.uint8)
        row, col = divmod(info["blaster"], 80)
        self.assertEqual(obs[row, col // 2, 0], 127)  # the blaster's glyph
        self.assertEqual(bytes(obs[0, 16:24, 0]), b"ZORBLING")
        self.assertTrue(env.observation_space.contains(obs))
        for a in range(env.action_space.n):
            self.assertTrue(env.action_space.contains(a))
        self.assertEqual(len(zorbling.ACTION_MEANINGS), 18)

    def test_render_draws_the_page_in_its_colours(self):
        env = zorbling.Env(seed=2)
        obs, info = env.reset()
        picture = env.render()
        self.assertEqual(picture.shape, (400, 640, 3))
        self.assertEqual(picture.dtype, numpy.uint8)
        palette = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500,
                   0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF,
                   0xFFFF55, 0xFFFFFF]
        row, col = divmod(info["blaster"], 80)
        col //= 2
        cell = picture[row * 16:(row + 1) * 16, col * 16:(col + 1) * 16].reshape(-1, 3)
        colours = {(int(r) << 16) | (int(g) << 8) | int(b) for r, g, b in cell}
        attr = int(obs[row, col, 1])
        self.assertEqual(colours, {palette[attr & 15], palette[(attr >> 4) & 7]})


INFO_ARRAYS = ["score", "lives", "wave", "passes", "seed", "blaster", "shot", "snail", "bat",
               "ant", "segments"]


def headless(lines):
    """Runs script lines headless; returns standard output, which must come with status 0."""
    done = subprocess.run([PROGRAM, "--headless", "--script", "-"], input="\n".join(lines) + "\n",
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout


def pages(output):
    """The pages of the dump hex blocks in output, as bytes."""
    lines, found = output.splitlines(), []
    for k, line in enumerate(lines):
        if line.startswith("hex "):
            found.append(bytes.fromhex("".join(lines[k + 1:k + 26]).replace(" ", "")))
    return found


class SeededGames(unittest.TestCase):
    # A game's keys: fire and left for 150 passes, then fire and right; the page at both points
    # and at the game's end.
    PROBE = ["hold capslock numlock", "wait 150 passes", "dump hex", "release numlock",
             "hold scrolllock", "wait 2000 passes or poll", "dump hex",
             "wait 100000 passes or poll", "dump hex", "release all"]

    def game(self, seed, keys):
        return ['type " ny"'] + (["seed %d" % seed] if seed is not None else []) + \
            ["wait 1 passes"] + keys

    def to_the_next_title(self, lines):
        """After a game over: past the high-score entry if the game made the table."""
        lines = lines + ["wait 1 polls", "observe"]
        answer = [l for l in headless(lines).splitlines() if l.startswith("observe ")][-1]
        if json.loads(answer[len("observe "):])["screen"] == "entry":
            lines += ['type "ABC\r"', "wait 4 polls"]
        return lines

    def test_a_seeded_game_is_a_fresh_programs_whatever_came_before(self):
        start = ['type "x"', "wait 3 polls"]
        fresh = pages(headless(start + self.game(11, self.PROBE)))
        self.assertEqual(len(fresh), 3)
        # Env(seed=11) on the same keys shows the same pages.
        env = zorbling.Env(seed=11)
        env.reset()
        shown = []
        for action, passes in [(12, 150), (11, 2000)]:
            for _ in range(passes):
                obs, _, terminated, _, _ = env.step(action)
                if terminated:
                    break
            shown.append(obs.tobytes())
        self.assertEqual(shown, fresh[:2])
        for earlier in [[5], [5, None], [None, 16777215]]:
            with self.subTest(earlier=earlier):
                lines = list(start)
                for seed in earlier:
                    lines = self.to_the_next_title(lines + self.game(seed, [
                        "hold capslock", "wait 100000 passes or poll", "release all"]))
                self.assertEqual(pages(headless(lines + self.game(11, self.PROBE)))[-3:], fresh)


class VectorEpisodes(unittest.TestCase):
    def assert_info_is(self, infos, i, info):
        for key in INFO_ARRAYS:
            self.assertEqual(tuple(numpy.atleast_1d(infos[key][i])),
                             tuple(numpy.atleast_1d(info[key])), key)

    def test_a_vecenv_of_n_is_n_envs(self):
        """Each game of a VecEnv steps as an Env does, in both reset modes: same-step (the
        ending step returns the next episode's first observation and the end in final_obs and
        final_info) and next-step (the ending step returns the end; the step after it, its
        action unused, the next episode's first observation)."""
        n, steps = 5, 3000
        streams = [actions(100 + i, 257) for i in range(n)]
        for threads, mode, frameskip in [(1, "SameStep", 2), (3, "SameStep", 40),
                                         (1, "NextStep", 2),
                                         (3, zorbling.AutoresetMode.NEXT_STEP, 40)]:
            with self.subTest(threads=threads, mode=mode):
                vec = zorbling.VecEnv(n, seed=40, frameskip=frameskip, threads=threads,
                                      autoreset_mode=mode, max_passes=900)
                self.assertEqual(vec.threads, threads)
                next_step = vec.metadata["autoreset_mode"] == zorbling.AutoresetMode.NEXT_STEP
                self.assertEqual(next_step, getattr(mode, "value", mode) == "NextStep")
                envs = [zorbling.Env(seed=40 + i, frameskip=frameskip, max_passes=900)
                        for i in range(n)]
                ended = [False] * n
                obs, infos = vec.reset()
                for i, env in enumerate(envs):
                    o, info = env.reset()
                    numpy.testing.assert_array_equal(obs[i], o)
                    self.assert_info_is(infos, i, info)
                finished = 0
                for t in range(steps):
                    acts = numpy.array([streams[i][t % 257] for i in range(n)])
                    obs, rewards, terminated, truncated, infos = vec.step(acts)
                    for i, env in enumerate(envs):
                        if ended[i]:
                            ended[i] = False
                            o, info = env.reset()
                            r, term, trunc = 0.0, False, False
                        else:
                            o, r, term, trunc, info = env.step(int(acts[i]))
                        self.assertEqual(rewards[i], r)
                        self.assertEqual(terminated[i], term)
                        self.assertEqual(truncated[i], trunc)
                        same_step_end = (term or trunc) and not next_step
                        self.assertEqual(infos["_final_obs"][i], same_step_end)
                        self.assertEqual(infos["_final_info"][i], same_step_end)
                        if term or trunc:
                            finished += 1
                        if same_step_end:
                            numpy.testing.assert_array_equal(infos["final_obs"][i], o)
                            self.assertEqual(infos["final_info"]["score"][i], info["score"])
                            self.assertEqual(infos["final_info"]["passes"][i], info["passes"])
                            o, info = env.reset()
                        elif term or trunc:
                            ended[i] = True
                        numpy.testing.assert_array_equal(obs[i], o)
                        self.assert_info_is(infos, i, info)
                self.assertGreater(finished, n)

    def test_seeds_for_every_game_or_from_a_first(self):
        vec = zorbling.VecEnv(3, seed=50)
        for seed, expected in [(None, [50, 51, 52]), (7, [7, 8, 9]), ([5, 500, 5], [5, 500, 5]),
                               (numpy.array([1, 2, 3]), [1, 2, 3])]:
            with self.subTest(seed=seed):
                obs, infos = vec.reset(seed=seed)
                self.assertEqual(list(infos["seed"]), expected)
                for i, s in enumerate(expected):
                    numpy.testing.assert_array_equal(obs[i], zorbling.Env(seed=s).reset()[0])
        # A None in the list goes on from where that game's generator stands, as reset() of an
        # Env does: for an episode that has not ended, the seed it started from.
        _, infos = vec.reset(seed=[None, 9, None])
        self.assertEqual(list(infos["seed"]), [1, 9, 3])
        for bad, error in [([1, 2], ValueError), ([1, 2, -1], ValueError), ([1, 2, 1.5], TypeError),
                           (2 ** 24 - 2, ValueError), ("abc", TypeError)]:
            with self.subTest(bad=bad):
                with self.assertRaises(error):
                    vec.reset(seed=bad)

    def test_recordings_are_kept_only_when_asked(self):
        """With record=True game i's recording is the one an Env playing the same game makes,
        its episodes before included as in the Env; without, none is kept."""
        n = 3
        vec = zorbling.VecEnv(n, seed=60, frameskip=3, record=True, max_passes=600)
        envs = [zorbling.Env(seed=60 + i, frameskip=3, max_passes=600) for i in range(n)]
        vec.reset()
        for env in envs:
            env.reset()
        stream = actions(61, 311)
        for t in range(311):
            acts = [(stream[t] + i) % 18 for i in range(n)]
            _, _, terminated, truncated, _ = vec.step(acts)
            for i, env in enumerate(envs):
                _, _, term, trunc, _ = env.step(acts[i])
                if term or trunc:
                    env.reset()
        for i, env in enumerate(envs):
            self.assertEqual(vec.recording(i), env.recording())
        self.assertEqual(replay(vec.recording(2))[0], 0)
        with self.assertRaises(ValueError):
            vec.recording(n)
        plain = zorbling.VecEnv(2)
        plain.reset()
        plain.step([1, 2])
        with self.assertRaisesRegex(ValueError, "record=True"):
            plain.recording(0)
        self.assertFalse(plain.record)

    def test_a_truncated_game_is_reset_in_the_same_step(self):
        # Three passes a step: cut one pass into a step (31), at a step's end (30) and one pass
        # before it (29); each VecEnv game must go on as an Env reset after the cut does.
        steps = 25
        for max_passes in (29, 30, 31):
            with self.subTest(max_passes=max_passes):
                vec = zorbling.VecEnv(2, seed=60, frameskip=3, max_passes=max_passes)
                envs = [zorbling.Env(seed=60 + i, frameskip=3, max_passes=max_passes)
                        for i in range(2)]
                vec.reset()
                for env in envs:
                    env.reset()
                cuts = 0
                for t in range(steps):
                    acts = [1, 12]
                    obs, rewards, terminated, truncated, infos = vec.step(acts)
                    for i, env in enumerate(envs):
                        o, r, term, trunc, info = env.step(acts[i])
                        self.assertFalse(terminated[i])
                        self.assertEqual(truncated[i], trunc)
                        self.assertEqual(infos["_final_observation"][i], trunc)
                        if trunc:
                            cuts += 1
                            self.assertEqual(infos["final_passes"][i], max_passes)
                            numpy.testing.assert_array_equal(infos["final_observation"][i], o)
                            o, info = env.reset()
                        numpy.testing.assert_array_equal(obs[i], o)
                        self.assertEqual(rewards[i], r)
                        self.assertEqual(infos["passes"][i], info["passes"])
                self.assertEqual(cuts, 2 * (steps // -(-max_passes // 3)))

    def test_arrays_are_kept_and_written_in_place(self):
        vec = zorbling.VecEnv(3)
        obs, infos = vec.reset()
        again, _, _, _, infos_again = vec.step([0, 1, 2])
        self.assertIs(obs, again)
        self.assertEqual(obs.shape, (3, 25, 40, 2))
        self.assertEqual(vec.num_envs, 3)
        # The dict is new at every call (a wrapper may add keys to it), its arrays the same.
        infos["episode"] = "a wrapper's"
        self.assertNotIn("episode", infos_again)
        for key in INFO_ARRAYS + ["final_obs", "_final_obs"]:
            self.assertIs(infos[key], infos_again[key])


class Conventions(unittest.TestCase):
    """What reinforcement-learning libraries look for, with or without Gymnasium."""

    def test_env_attributes(self):
        env = zorbling.Env()
        import inspect
        params = inspect.signature(env.reset).parameters
        self.assertIsNone(params["seed"].default)
        self.assertIsNone(params["options"].default)
        self.assertEqual(params["seed"].kind, inspect.Parameter.KEYWORD_ONLY)
        self.assertEqual(env.metadata["render_modes"], ["rgb_array"])
        self.assertGreater(env.metadata["render_fps"], 0)
        self.assertEqual(env.render_mode, "rgb_array")
        self.assertIs(env.unwrapped, env)
        self.assertEqual(env.get_action_meanings(), list(zorbling.ACTION_MEANINGS))
        self.assertEqual(env.observation_space.shape, zorbling.OBSERVATION_SHAPE)
        self.assertEqual(env.action_space.n, zorbling.ACTION_COUNT)
        obs, info = env.reset(seed=4, options={})
        self.assertIn(obs, env.observation_space)
        self.assertEqual(env.render().shape, zorbling.RENDER_SHAPE)
        self.assertIsNone(zorbling.Env(render_mode=None).render())
        with self.assertRaises(ValueError):
            zorbling.Env(render_mode="human")
        env.close()
        env.close()

    def test_action_space_values_and_seeding(self):
        # The module's own space (Gymnasium's, where installed, takes bools as integers).
        space = zorbling.Discrete(zorbling.ACTION_COUNT)
        for value, inside in [(0, True), (17, True), (numpy.int64(3), True), (numpy.uint8(17), True),
                              (numpy.array(5), True), (18, False), (-1, False), (True, False),
                              (numpy.bool_(True), False), (1.0, False), ("1", False),
                              (None, False)]:
            with self.subTest(value=value):
                self.assertEqual(space.contains(value), inside)
        # Every Env has its own spaces: seeding one leaves the others' samples alone.
        a, b, c = zorbling.Env(), zorbling.Env(), zorbling.Env()
        self.assertIsNot(a.action_space, b.action_space)
        a.action_space.seed(1)
        c.action_space.seed(1)
        first = [a.action_space.sample() for _ in range(20)]
        b.action_space.seed(2)
        self.assertEqual(first, [c.action_space.sample() for _ in range(20)])
        env = zorbling.Env()
        env.reset()
        for _ in range(50):
            action = env.action_space.sample()
            self.assertTrue(env.action_space.contains(action))
            env.step(action)

    def test_vecenv_spaces_and_metadata(self):
        vec = zorbling.VecEnv(num_envs=4, render_mode="rgb_array")
        self.assertEqual(vec.num_envs, 4)
        self.assertEqual(vec.single_observation_space.shape, zorbling.OBSERVATION_SHAPE)
        self.assertEqual(vec.single_action_space.n, zorbling.ACTION_COUNT)
        self.assertEqual(vec.observation_space.shape, (4,) + zorbling.OBSERVATION_SHAPE)
        self.assertEqual(vec.action_space.shape, (4,))
        self.assertEqual(vec.metadata["autoreset_mode"], zorbling.AutoresetMode.SAME_STEP)
        self.assertEqual(vec.metadata["autoreset_mode"].value, "SameStep")
        obs, _ = vec.reset(seed=0, options={})
        self.assertIn(obs, vec.observation_space)
        acts = vec.action_space.sample()
        self.assertIn(acts, vec.action_space)
        vec.step(acts)
        pictures = vec.render()
        self.assertEqual(len(pictures), 4)
        self.assertEqual(pictures[3].shape, zorbling.RENDER_SHAPE)
        numpy.testing.assert_array_equal(pictures[1], vec.render_game(1))
        self.assertIsNone(zorbling.VecEnv(2).render())
        for bad in ["Disabled", "sometimes", 3]:
            with self.subTest(autoreset_mode=bad):
                with self.assertRaises(ValueError):
                    zorbling.VecEnv(2, autoreset_mode=bad)
        vec.close()
        self.assertTrue(vec.closed)


def go_on(test, a, b, stream):
    """Steps Envs a and b on the same actions until a's episode ends, checking that every step
    is the same; returns the rewards."""
    rewards = []
    for t in range(100000):
        ra, rb = a.step(stream[t % len(stream)]), b.step(stream[t % len(stream)])
        numpy.testing.assert_array_equal(ra[0], rb[0])
        test.assertEqual(ra[1:], rb[1:])
        rewards.append(ra[1])
        if ra[2] or ra[3]:
            return rewards
    test.fail("the episode did not end")


class Snapshots(unittest.TestCase):
    def test_a_pickled_env_goes_on_as_the_original(self):
        cases = [
            ("mid-episode", dict(seed=8, frameskip=3), 400),
            ("fire only on the fire actions, sound on, truncated", dict(
                seed=77, sound=True, continuous_fire=False, max_passes=5000), 1234),
            ("at the start", dict(seed=9), 0),
        ]
        stream = actions(12, 333)
        for what, settings, before in cases:
            for how in ("pickle", "deepcopy"):
                with self.subTest(what, how=how):
                    env = zorbling.Env(**settings)
                    env.reset()
                    for t in range(before):
                        env.step(stream[t % 333])
                    if how == "pickle":
                        twin = pickle.loads(pickle.dumps(env))
                    else:
                        twin = copy.deepcopy(env)
                    self.assertIsInstance(twin, zorbling.Env)
                    self.assertEqual((twin.frameskip, twin.max_passes, twin.passes),
                                     (env.frameskip, env.max_passes, env.passes))
                    self.assertIsNot(twin.action_space, env.action_space)
                    go_on(self, env, twin, stream[before % 333:] + stream)
                    self.assertEqual(twin.recording(), env.recording())
                    # Both go on into their next episodes alike, the generator included.
                    self.assertEqual(play(twin, stream)[1], play(env, stream)[1])
        self.assertEqual(replay(twin.recording())[0], 0)
        # An Env that has not been reset pickles too, and still needs its reset.
        fresh = pickle.loads(pickle.dumps(zorbling.Env(seed=5, frameskip=2)))
        with self.assertRaisesRegex(ValueError, "reset"):
            fresh.step(0)
        self.assertEqual(play(fresh, stream)[1], play(zorbling.Env(seed=5, frameskip=2), stream)[1])

    def test_clone_and_restore_branch_an_episode(self):
        env = zorbling.Env(seed=31, frameskip=2)
        env.reset()
        for t in range(300):
            env.step(t % 18)
        state = env.clone_state()
        self.assertIsInstance(state, bytes)
        branch_a, branch_b = actions(1, 50), actions(2, 50)
        first = [env.step(a)[1:3] for a in branch_a]
        env.restore_state(state)
        other = [env.step(a)[1:3] for a in branch_b]
        env.restore_state(state)
        self.assertEqual([env.step(a)[1:3] for a in branch_a], first)
        self.assertNotEqual(first, other)
        # A state carries its settings: put into an Env made otherwise, it plays as the first.
        elsewhere = zorbling.Env(seed=1, frameskip=7, max_passes=10)
        elsewhere.restore_state(state)
        env.restore_state(state)
        self.assertEqual(elsewhere.frameskip, 2)
        go_on(self, env, elsewhere, actions(3, 100))
        self.assertEqual(elsewhere.recording(), env.recording())

    def test_a_pickled_vecenv_goes_on_as_the_original(self):
        n = 6
        for mode in ("SameStep", "NextStep"):
            with self.subTest(mode=mode):
                vec = zorbling.VecEnv(n, seed=70, frameskip=40, threads=2, record=True,
                                      max_passes=7000, autoreset_mode=mode)
                vec.reset()
                ends = 0
                for t in range(500):
                    out = vec.step(numpy.arange(n) * (t + 1) % 18)
                    ends += int(out[2].sum() + out[3].sum())
                self.assertGreater(ends, 0)
                twin = pickle.loads(pickle.dumps(vec))
                self.assertEqual((twin.num_envs, twin.threads, twin.record), (n, 2, True))
                self.assertEqual(twin.metadata, vec.metadata)
                for t in range(400):
                    acts = numpy.arange(n) * (t + 3) % 18
                    a, b = vec.step(acts), twin.step(acts)
                    for x, y in zip(a[:4], b[:4]):
                        numpy.testing.assert_array_equal(x, y)
                    for key in INFO_ARRAYS + ["final_obs", "_final_obs"]:
                        numpy.testing.assert_array_equal(a[4][key], b[4][key])
                for i in range(n):
                    self.assertEqual(twin.recording(i), vec.recording(i))
        # restore_state puts a VecEnv back where it was.
        state = vec.clone_state()
        first = [vec.step(numpy.full(n, 1))[1].copy() for _ in range(100)]
        vec.restore_state(state)
        numpy.testing.assert_array_equal(
            [vec.step(numpy.full(n, 1))[1].copy() for _ in range(100)], first)

    def test_damaged_or_foreign_states_are_refused(self):
        env = zorbling.Env(seed=4)
        env.reset()
        for t in range(200):
            env.step(t % 18)
        state = env.clone_state()
        size = struct.unpack_from("<I", state, 13)[0]
        layout = state[17:17 + size]

        def sealed(body):
            return body + struct.pack("<I", zlib.crc32(body))

        other_version = sealed(state[:17] + b"9" + layout[1:] + state[17 + size:-4])
        for what, bad, message in [
            ("a flipped bit in the game", state[:5000] + bytes([state[5000] ^ 4]) + state[5001:],
             "damaged"),
            ("a flipped bit in the checksum", state[:-1] + bytes([state[-1] ^ 1]), "damaged"),
            ("cut short", state[:len(state) // 2], "damaged"),
            ("empty", b"", "not a state"),
            ("not a state", b"ZORBLING" * 10, "not a state"),
            ("another version", other_version, "another version"),
            ("cut short, sealed again", sealed(state[:-40]), "cut short"),
            ("a VecEnv's", zorbling.VecEnv(2).clone_state(), "of a VecEnv"),
        ]:
            with self.subTest(what):
                with self.assertRaisesRegex(ValueError, message):
                    env.restore_state(bad)
        with self.assertRaises(TypeError):
            env.restore_state("a string")
        with self.assertRaisesRegex(ValueError, "of an Env"):
            zorbling.VecEnv(2).restore_state(state)
        with self.assertRaisesRegex(ValueError, "3 games, not 2"):
            zorbling.VecEnv(2).restore_state(zorbling.VecEnv(3).clone_state())
        # A refused state changes nothing.
        twin = zorbling.Env()
        twin.restore_state(state)
        go_on(self, env, twin, actions(5, 100))


class Processes(unittest.TestCase):
    def test_threads_follow_the_work_of_a_step(self):
        # One thread for each 64 passes of a step's work, at most the threads asked for.
        for n, frameskip, threads, used in [(4, 1, 8, 1), (256, 1, 8, 4), (256, 4, 8, 8),
                                            (2048, 1, 3, 3), (5, 40, 8, 3), (1, 10 ** 6, 8, 1)]:
            with self.subTest(n=n, frameskip=frameskip, threads=threads):
                self.assertEqual(zorbling.VecEnv(n, frameskip=frameskip, threads=threads).threads,
                                 used)

    def test_a_threaded_vecenv_goes_on_in_a_forked_child(self):
        n = 1024
        vec = zorbling.VecEnv(n, seed=3, threads=4, frameskip=2)
        self.assertEqual(vec.threads, 4)
        vec.reset()
        acts = numpy.arange(n) % 18
        for _ in range(20):
            vec.step(acts)
        read, write = os.pipe()
        pid = os.fork()
        if pid == 0:  # the child: step on, report, and drop the VecEnv
            try:
                signal.alarm(60)  # a child that hangs ends all the same
                for _ in range(30):
                    obs, rewards, _, _, infos = vec.step(acts)
                os.write(write, pickle.dumps((obs.tobytes(), infos["score"].tolist())))
                del vec
                os._exit(0)
            except BaseException:  # noqa: BLE001 - anything in the child is a fault
                os._exit(1)
        os.close(write)
        with os.fdopen(read, "rb") as f:
            got = f.read()
        _, status = os.waitpid(pid, 0)
        self.assertEqual(status, 0)
        for _ in range(30):
            obs, rewards, _, _, infos = vec.step(acts)
        self.assertEqual(pickle.loads(got), (obs.tobytes(), infos["score"].tolist()))

    def test_ctrl_c_cuts_a_long_step_between_passes(self):
        """SIGINT during a step of 8192 games of 2000 passes each (a few tenths of a second)
        raises KeyboardInterrupt; every game then stands between two passes and the next call
        goes on from there, the points of the cut step counted in its rewards."""
        previous = signal.signal(signal.SIGINT, signal.default_int_handler)
        self.addCleanup(signal.signal, signal.SIGINT, previous)
        n, skip = 8192, 2000
        vec = zorbling.VecEnv(n, seed=100, frameskip=skip, threads=2)
        page, infos = vec.reset()
        ones = numpy.ones(n, numpy.int64)

        def interrupt_once_stepping():
            # The step lets go of Python's lock: this thread sees the first games' passes
            # while it runs, and only then sends the signal.
            while not infos["passes"].any():
                time.sleep(0.001)
            os.kill(os.getpid(), signal.SIGINT)

        sender = threading.Thread(target=interrupt_once_stepping)
        sender.start()
        with self.assertRaises(KeyboardInterrupt):
            vec.step(ones)
        sender.join()
        passes = infos["passes"].copy()  # the arrays the cut call wrote into
        score = infos["score"].copy()
        ended = infos["_final_obs"].copy()
        cut = [i for i in range(n) if 0 < passes[i] < skip and not ended[i]]
        self.assertTrue(cut)
        self.assertIn(0, passes)  # games the call did not reach
        for i in {0, cut[0], cut[-1], n - 1}:
            if ended[i]:
                continue
            env = zorbling.Env(seed=100 + i)
            obs, info = env.reset()
            for _ in range(passes[i]):
                obs, _, _, _, info = env.step(1)
            numpy.testing.assert_array_equal(page[i], obs)
            self.assertEqual(info["score"], score[i])
            self.assertEqual(info["passes"], passes[i])
        obs, rewards, terminated, truncated, infos = vec.step(ones)
        for i in range(n):
            if not (ended[i] or terminated[i]):
                self.assertEqual(infos["passes"][i], passes[i] + skip)
                # A game whose step the cut call finished had that step's reward in it.
                gained_before = score[i] if passes[i] == skip else 0
                self.assertEqual(rewards[i], infos["score"][i] - gained_before)


class BadInput(unittest.TestCase):
    def test_wrong_actions_get_clear_exceptions(self):
        env = zorbling.Env()
        with self.assertRaisesRegex(ValueError, "reset"):
            env.step(0)
        with self.assertRaisesRegex(ValueError, "reset"):
            env.recording()
        env.reset()
        for action, error in [(-1, ValueError), (18, ValueError), (2 ** 70, ValueError),
                              (1.0, TypeError), ("1", TypeError), (None, TypeError),
                              (True, TypeError), (numpy.bool_(True), TypeError),
                              (numpy.float32(1), TypeError),
                              ([1], TypeError)]:
            with self.subTest(action=action):
                with self.assertRaises(error):
                    env.step(action)
        env.step(numpy.int8(17))  # any integer type will do
        env.step(numpy.uint64(0))

    def test_wrong_settings_get_clear_exceptions(self):
        for kwargs in [dict(seed=-1), dict(seed=2 ** 24), dict(seed=2 ** 100), dict(frameskip=0),
                       dict(frameskip=10 ** 7), dict(max_passes=0), dict(max_passes=-5)]:
            with self.subTest(**kwargs):
                with self.assertRaises(ValueError):
                    zorbling.Env(**kwargs)
        for kwargs in [dict(seed=1.5), dict(seed="1"), dict(frameskip=2.0)]:
            with self.subTest(**kwargs):
                with self.assertRaises(TypeError):
                    zorbling.Env(**kwargs)
        env = zorbling.Env()
        with self.assertRaises(ValueError):
            env.reset(seed=-3)
        with self.assertRaises(ValueError):
            env.reset(seed=2 ** 24)
        env.reset(seed=2 ** 24 - 1)
        for kwargs in [dict(n=0), dict(n=-1), dict(n=10 ** 9), dict(n=4, seed=2 ** 24 - 2),
                       dict(n=2, threads=0), dict(n=2, threads=10 ** 6)]:
            with self.subTest(**kwargs):
                with self.assertRaises(ValueError):
                    zorbling.VecEnv(**kwargs)

    def test_wrong_vector_actions_get_clear_exceptions(self):
        vec = zorbling.VecEnv(4)
        with self.assertRaisesRegex(ValueError, "reset"):
            vec.step([0, 0, 0, 0])
        vec.reset()
        for acts, error in [([0, 0, 0], ValueError), (numpy.zeros((4, 1), numpy.int64), ValueError),
                            ([0, 0, 0, 18], ValueError), ([0, -1, 0, 0], ValueError),
                            (numpy.zeros(4), TypeError), ([True] * 4, TypeError),
                            ("abcd", TypeError)]:
            with self.subTest(acts=acts):
                with self.assertRaises(error):
                    vec.step(acts)
        vec.step(numpy.array([1, 2, 3, 4], numpy.uint8))

    def test_a_vecenv_stepped_from_two_threads_refuses_the_second_caller(self):
        vec = zorbling.VecEnv(2048, threads=2)
        vec.reset()
        refused, errors = [], []
        acts = numpy.ones(2048, numpy.int64)

        def stepper():
            for _ in range(200):
                try:
                    vec.step(acts)
                except RuntimeError as e:
                    refused.append(str(e))
                except Exception as e:  # noqa: BLE001 - anything else is a fault
                    errors.append(e)

        threads = [threading.Thread(target=stepper) for _ in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        self.assertTrue(refused)
        self.assertIn("another thread", refused[0])


if __name__ == "__main__":
    unittest.main()
