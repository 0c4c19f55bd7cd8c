#!/usr/bin/env python3
"""The live headless protocol from a standard-library Python client, measured:
  1. round trips per second of `wait 1 passes` + `state` (one run, raw reads and writes);
  2. games per second of the example bot, one bot playing all its games in one run;
  3. games per second with JOBS bots at once, one per core.

    python3 bench/bot-bench.py [--program build/zorbling] [--jobs N] [--games N]
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'examples'))
import bot  # noqa: E402

START = b'clock 17\ntype "x"\nwait 3 polls\ntype " ny"\nwait 1 passes\nhold capslock\n'


def round_trips(program, count):
    """Round trips per second, each answer read whole before the next is sent."""
    run = subprocess.Popen([program, '--headless', '--script', '-'], stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, bufsize=0)
    to, back = run.stdin.fileno(), run.stdout.fileno()
    os.write(to, START)
    start = time.perf_counter()
    for _ in range(count):
        os.write(to, b'wait 1 passes\nstate\n')
        answer = os.read(back, 65536)
        while not answer.endswith(b'\n'):
            answer += os.read(back, 65536)
    elapsed = time.perf_counter() - start
    run.stdin.close()
    run.wait()
    return count / elapsed


def games(program, first_seed, count):
    """Plays count games in one run of the program; returns their passes."""
    run = bot.Program(program)
    passes = 0
    for seed in range(first_seed, first_seed + count):
        passes += bot.play(run, seed, seed == first_seed)[1]
    run.close()
    return passes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', default='build/zorbling')
    parser.add_argument('--jobs', type=int, default=os.cpu_count())
    parser.add_argument('--games', type=int, default=20, help='games per bot')
    args = parser.parse_args()

    best = max(round_trips(args.program, 2000) for _ in range(5))
    print('round trips per second (wait 1 passes + state), best of 5 x 2000: %.0f' % best)

    start = time.perf_counter()
    passes = games(args.program, 0, args.games)
    elapsed = time.perf_counter() - start
    print('one bot: %d games, %d passes in %.2f s: %.1f games/s, %.0f passes/s'
          % (args.games, passes, elapsed, args.games / elapsed, passes / elapsed))

    start = time.perf_counter()
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        done = list(pool.map(games, [args.program] * args.jobs,
                             [j * args.games for j in range(args.jobs)],
                             [args.games] * args.jobs))
    elapsed = time.perf_counter() - start
    total = args.jobs * args.games
    print('%d bots at once: %d games, %d passes in %.2f s: %.1f games/s, %.0f passes/s'
          % (args.jobs, total, sum(done), elapsed, total / elapsed, sum(done) / elapsed))


main()
