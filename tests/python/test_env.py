"""The module for agents: its episodes are the program's games, step for step.

Run by ctest with the module's folder on PYTHONPATH and the program's path in ZORBLING_PROGRAM.
"""
import json
import os
import subprocess
import tempfile
import threading
import unittest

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


class VectorEpisodes(unittest.TestCase):
    def test_a_vecenv_of_n_is_n_envs(self):
        n, steps = 5, 3000
        streams = [actions(100 + i, 257) for i in range(n)]
        for threads in (1, 3):
            with self.subTest(threads=threads):
                vec = zorbling.VecEnv(n, seed=40, frameskip=2, threads=threads)
                envs = [zorbling.Env(seed=40 + i, frameskip=2) for i in range(n)]
                obs, infos = vec.reset()
                for i, env in enumerate(envs):
                    numpy.testing.assert_array_equal(obs[i], env.reset()[0])
                finished = 0
                for t in range(steps):
                    acts = numpy.array([streams[i][t % 257] for i in range(n)])
                    obs, rewards, terminated, truncated, infos = vec.step(acts)
                    for i, env in enumerate(envs):
                        o, r, term, trunc, info = env.step(int(acts[i]))
                        self.assertEqual(rewards[i], r)
                        self.assertEqual(terminated[i], term)
                        self.assertEqual(truncated[i], trunc)
                        self.assertEqual(infos["_final_observation"][i], term or trunc)
                        if term or trunc:
                            finished += 1
                            numpy.testing.assert_array_equal(infos["final_observation"][i], o)
                            self.assertEqual(infos["final_score"][i], info["score"])
                            self.assertEqual(infos["final_passes"][i], info["passes"])
                            o, info = env.reset()
                        numpy.testing.assert_array_equal(obs[i], o)
                        self.assertEqual(infos["score"][i], info["score"])
                        self.assertEqual(infos["passes"][i], info["passes"])
                self.assertGreater(finished, 0)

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
        obs, _ = vec.reset()
        again = vec.step([0, 1, 2])[0]
        self.assertIs(obs, again)
        self.assertEqual(obs.shape, (3, 25, 40, 2))
        self.assertEqual(vec.num_envs, 3)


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
                              (True, TypeError), (numpy.float32(1), TypeError),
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
