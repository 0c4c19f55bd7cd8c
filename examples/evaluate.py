#!/usr/bin/env python3
"""Evaluates an agent on many seeds across processes or machines with Dask: one VecEnv per
worker plays a batch of seeds at a time, one game each, and the scores (and, if asked, the
recordings) come back in the order of the seeds.

    PYTHONPATH=build/python python3 examples/evaluate.py --games 512 [--workers 4]
    PYTHONPATH=build/python python3 examples/evaluate.py --games 512 --scheduler tcp://HOST:8786

Without --scheduler a LocalCluster of --workers processes runs on this machine; with it, the
workers of a running `dask scheduler` (started on each machine with `dask worker ADDRESS`, the
module importable there) play the games. --in-process plays them here, without Dask: the same
seeds give the same scores either way.
"""
import argparse
import os
import sys
import time

import numpy

import zorbling

FIRE = zorbling.ACTION_MEANINGS.index("FIRE")
LEFTFIRE = zorbling.ACTION_MEANINGS.index("LEFTFIRE")
RIGHTFIRE = zorbling.ACTION_MEANINGS.index("RIGHTFIRE")


def lining_up(infos):
    """The agent, for a batch of games at once: fire all the time and go under the lowest
    segment of the crawler, the one nearest the bottom row."""
    col = infos["blaster"] % 80 // 2
    segments = infos["segments"].astype(numpy.int64)
    lowest = numpy.where(segments >= 0, segments, -1).max(axis=1)
    target = lowest % 80 // 2
    actions = numpy.full(len(col), FIRE, numpy.int64)
    actions[(lowest >= 0) & (target < col)] = LEFTFIRE
    actions[(lowest >= 0) & (target > col)] = RIGHTFIRE
    return actions


def play_batch(vec, seeds, agent, record):
    """Plays one game of each seed on vec (a VecEnv of len(seeds) games with next-step reset):
    returns (seed, score, passes, recording or None) for each."""
    obs, infos = vec.reset(seed=list(seeds))
    results = [None] * len(seeds)
    left = len(seeds)
    while left:
        obs, rewards, terminated, truncated, infos = vec.step(agent(infos))
        for i in numpy.flatnonzero(terminated | truncated):
            if results[i] is None:
                results[i] = (seeds[i], int(infos["score"][i]), int(infos["passes"][i]),
                              vec.recording(i) if record else None)
                left -= 1
    return results


class Settings:
    """What every worker's VecEnv is made with."""

    def __init__(self, batch, frameskip=4, max_passes=200_000, record=False):
        self.batch, self.frameskip, self.max_passes, self.record = (batch, frameskip,
                                                                    max_passes, record)

    def make(self):
        return zorbling.VecEnv(self.batch, frameskip=self.frameskip, max_passes=self.max_passes,
                               record=self.record, autoreset_mode="NextStep")


def batches(seeds, size):
    """The seeds in batches of size, the last filled up with repeats of its last seed (their
    games are played and dropped), so that every batch fits a VecEnv of size games."""
    for start in range(0, len(seeds), size):
        chunk = list(seeds[start:start + size])
        yield chunk + [chunk[-1]] * (size - len(chunk)), len(chunk)


def in_process(seeds, settings, agent=lining_up):
    """Every batch on one VecEnv in this process."""
    vec = settings.make()
    results = []
    for chunk, used in batches(seeds, settings.batch):
        results += play_batch(vec, chunk, agent, settings.record)[:used]
    return results


def on_dask(client, seeds, settings, agent=lining_up):
    """Every batch as a task on the cluster of client, each worker playing on a VecEnv of its
    own made once (a worker plugin), the results in the order of the seeds."""
    from distributed import WorkerPlugin, get_worker

    class OneVecEnv(WorkerPlugin):
        name = "zorbling-vecenv"

        def __init__(self, settings):
            self.settings = settings

        def setup(self, worker):
            self.vec = self.settings.make()

    def task(chunk, used):
        vec = get_worker().plugins[OneVecEnv.name].vec
        return play_batch(vec, chunk, agent, settings.record)[:used]

    client.register_worker_plugin(OneVecEnv(settings))
    futures = [client.submit(task, chunk, used, pure=False)
               for chunk, used in batches(seeds, settings.batch)]
    return [result for batch in client.gather(futures) for result in batch]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--games", type=int, default=256, metavar="N", help="games to play")
    parser.add_argument("--first-seed", type=int, default=1, metavar="S",
                        help="the seeds are S, S + 1, ... (at most %d)" % zorbling.MAX_SEED)
    parser.add_argument("--batch", type=int, default=64, metavar="B",
                        help="games a worker's VecEnv plays at once")
    parser.add_argument("--frameskip", type=int, default=4, metavar="K")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running dask scheduler's address; without, a LocalCluster")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1, metavar="W",
                        help="worker processes of the LocalCluster")
    parser.add_argument("--in-process", action="store_true", help="play here, without Dask")
    parser.add_argument("--recordings", metavar="DIR",
                        help="write each game's recording to DIR/seed-N.zs")
    args = parser.parse_args()
    if args.games < 1 or args.batch < 1 or args.workers < 1:
        parser.error("--games, --batch and --workers must be at least 1")
    if not 0 <= args.first_seed <= zorbling.MAX_SEED - args.games + 1:
        parser.error("the seeds must lie from 0 to %d" % zorbling.MAX_SEED)
    seeds = list(range(args.first_seed, args.first_seed + args.games))
    settings = Settings(min(args.batch, args.games), args.frameskip,
                        record=args.recordings is not None)
    start = time.perf_counter()
    if args.in_process:
        results = in_process(seeds, settings)
    else:
        from distributed import Client, LocalCluster
        if args.scheduler:
            client = Client(args.scheduler)
        else:
            client = Client(LocalCluster(n_workers=args.workers, threads_per_worker=1,
                                         processes=True, dashboard_address=None))
        with client:
            results = on_dask(client, seeds, settings)
    elapsed = time.perf_counter() - start
    if args.recordings:
        os.makedirs(args.recordings, exist_ok=True)
        for seed, _, _, recording in results:
            with open(os.path.join(args.recordings, "seed-%d.zs" % seed), "w") as f:
                f.write(recording)
    for seed, score, passes, _ in results:
        print("seed %d: score %d in %d passes" % (seed, score, passes))
    scores = [score for _, score, _, _ in results]
    print("%d games in %.1f s: mean score %.1f, best %d" % (len(scores), elapsed,
                                                            sum(scores) / len(scores),
                                                            max(scores)), file=sys.stderr)


if __name__ == "__main__":
    main()
