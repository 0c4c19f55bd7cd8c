#!/usr/bin/env python3
"""Two agents that play ZORBLING in this process through the zorbling module: one that acts at
random and one that lines up under the crawler, each for a few games, with their scores.

    PYTHONPATH=build/python python3 examples/agent.py [--games N] [--seed S]

The score of each game is the sum of its rewards; the game's own score is printed beside it.
"""
import argparse
import random
import time

import zorbling

FIRE, RIGHTFIRE, LEFTFIRE = (zorbling.ACTION_MEANINGS.index(name)
                             for name in ("FIRE", "RIGHTFIRE", "LEFTFIRE"))


def random_agent(rng):
    return lambda info: rng.randrange(zorbling.ACTION_COUNT)


def lining_up(info):
    """Fire all the time; keep away from segments coming down close, else go under the lowest."""
    row, col = divmod(info["blaster"], 80)
    col //= 2
    segments = [(p // 80, p % 80 // 2) for p in info["segments"] if p >= 0]
    near = [c for r, c in segments if r >= row - 4 and abs(c - col) <= 2]
    if near:
        return RIGHTFIRE if near[0] <= col and col < 39 else LEFTFIRE
    if segments:
        target = max(segments)[1]
        if target != col:
            return LEFTFIRE if target < col else RIGHTFIRE
    return FIRE


def play(env, agent, seed):
    obs, info = env.reset(seed=seed)
    total, steps = 0.0, 0
    while True:
        obs, reward, terminated, truncated, info = env.step(agent(info))
        total += reward
        steps += 1
        if terminated or truncated:
            return total, info["score"], steps


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--games", type=int, default=5, metavar="N", help="games per agent")
    parser.add_argument("--seed", type=int, default=1, metavar="S", help="the first game's seed")
    args = parser.parse_args()
    env = zorbling.Env()
    for name, agent in (("random", random_agent(random.Random(args.seed))),
                        ("lining up", lining_up)):
        start, passes = time.perf_counter(), 0
        for game in range(args.games):
            total, score, steps = play(env, agent, args.seed + game)
            passes += steps
            print("%-9s game %d: rewards %6d, score %6d, %6d passes"
                  % (name, game + 1, total, score, steps))
        elapsed = time.perf_counter() - start
        print("%-9s %d games in %.2f s, %.0f steps a second" % (name, args.games, elapsed,
                                                                passes / elapsed))


if __name__ == "__main__":
    main()
