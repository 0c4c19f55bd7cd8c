#!/usr/bin/env python3
"""Agents' figures, side by side in one run:
  1. Env.step from Python at frameskip 1 (a new observation and info every step), through the
     module's Env class (Gymnasium's subclass where Gymnasium imports: the run says which);
  2. VecEnv(256).step on 1, 2, 4 and 8 threads asked for (environment steps a second; the
     threads a VecEnv uses follow its work, and the run says how many it used);
  3. the memory one environment takes (resident set growth per game, averaged over 2048), and
     the growth of a VecEnv(2048) over 6000 steps of random actions without and with record=True;
  4. an Env's clone_state, restore_state, pickle.dumps and pickle.loads, mid-episode;
  5. how long Ctrl+C (SIGINT) takes to interrupt a long VecEnv.step, over a few tries;
  6. round trips of the live protocol from a standard-library client that changes a key every
     step and waits for each answer with select: wait 1 passes + state, wait 1 passes + observe,
     and wait 4 passes or poll + state; with the program's CPU time per round trip.

    PYTHONPATH=build/python /usr/bin/python3 bench/agent-bench.py [--program build/zorbling]
"""
import argparse
import os
import pickle
import resource
import select
import signal
import subprocess
import threading
import time

import numpy

import zorbling


def env_steps(seconds=2.0):
    env = zorbling.Env(seed=1)
    env.reset()
    step, done, count = env.step, 0, 0
    start = time.perf_counter()
    while time.perf_counter() - start < seconds:
        for _ in range(10000):
            _, _, terminated, truncated, _ = step(1)
            if terminated or truncated:
                env.reset()
        count += 10000
    return count / (time.perf_counter() - start)


def vec_steps(threads, n=256, seconds=2.0):
    vec = zorbling.VecEnv(n, seed=1, threads=threads)
    vec_steps.used = vec.threads
    vec.reset()
    actions = numpy.ones(n, numpy.int64)
    for _ in range(20):
        vec.step(actions)
    calls = 0
    start = time.perf_counter()
    while time.perf_counter() - start < seconds:
        for _ in range(100):
            vec.step(actions)
        calls += 100
    return n * calls / (time.perf_counter() - start)


def rss_kb():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def memory_per_env(n=2048):
    before = rss_kb()
    vec = zorbling.VecEnv(n, seed=1)
    vec.reset()
    actions = numpy.ones(n, numpy.int64)
    for _ in range(200):
        vec.step(actions)
    grown = rss_kb() - before
    del vec
    return grown * 1024 / n


def memory_over_steps(record, n=2048, steps=6000):
    """Resident set growth (kB) of a VecEnv over steps of random actions, after its first 100."""
    vec = zorbling.VecEnv(n, seed=1, record=record)
    vec.reset()
    rng = numpy.random.default_rng(1)
    stream = rng.integers(0, zorbling.ACTION_COUNT, (64, n))
    for t in range(100):
        vec.step(stream[t % 64])
    before = rss_kb()
    for t in range(steps):
        vec.step(stream[t % 64])
    grown = rss_kb() - before
    del vec
    return grown


def per_call(f, count=20000):
    """Microseconds a call of f, best of three runs of count calls."""
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        for _ in range(count):
            f()
        best = min(best, (time.perf_counter() - start) / count * 1e6)
    return best


def snapshots():
    env = zorbling.Env(seed=1)
    env.reset()
    for t in range(2000):
        env.step(t % zorbling.ACTION_COUNT)
    state = env.clone_state()
    pickled = pickle.dumps(env)
    return (per_call(env.clone_state), per_call(lambda: env.restore_state(state)),
            per_call(lambda: pickle.dumps(env)), per_call(lambda: pickle.loads(pickled)),
            len(state))


def interrupt_latency(tries=5):
    """Milliseconds from SIGINT to KeyboardInterrupt out of VecEnv(8192, frameskip=2000).step on
    2 threads: the median and the worst of tries."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    vec = zorbling.VecEnv(8192, seed=1, frameskip=2000, threads=2)
    ones = numpy.ones(8192, numpy.int64)
    got = []
    try:
        for _ in range(tries):
            vec.reset()
            sent = []
            timer = threading.Timer(0.03, lambda: (sent.append(time.perf_counter()),
                                                   os.kill(os.getpid(), signal.SIGINT)))
            timer.start()
            try:
                vec.step(ones)
            except KeyboardInterrupt:
                got.append((time.perf_counter() - sent[0]) * 1000)
            timer.join()
    finally:
        signal.signal(signal.SIGINT, previous)
    got.sort()
    return got[len(got) // 2], got[-1], len(got), tries


START = 'type "x"\nwait 3 polls\ntype " ny"\nseed 5\nwait 1 passes\n'
KEYS = ["hold numlock\n", "release numlock\nhold scrolllock\n", "release scrolllock\n"]


def round_trips(program, ask, count=3000, runs=3, think=0.0):
    """Best round trips a second over runs, and the program's CPU seconds per round trip. With
    think, the client takes that many seconds before it sends the next step."""
    best, cpu = 0.0, 0.0
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        run = subprocess.Popen([program, "--headless", "--script", "-"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, bufsize=0)
        to, back = run.stdin.fileno(), run.stdout.fileno()
        os.write(to, START.encode())
        start = time.perf_counter()
        done = 0
        for i in range(count):
            os.write(to, (KEYS[i % 3] + ask).encode())
            answer = b""
            while not answer.endswith(b"\n"):
                select.select([back], [], [])
                answer += os.read(back, 1 << 16)
            done += 1
            if think:
                time.sleep(think)
            if b'"BlastersLeft":0' in answer:  # the game is over: start another
                break
        elapsed = time.perf_counter() - start
        run.stdin.close()
        run.wait()
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        used = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
        if done / elapsed > best:
            best, cpu = done / elapsed, used / done
    return best, cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default="build/zorbling")
    parser.add_argument("--also", metavar="PROGRAM",
                        help="measure the round trips of this program too (another build)")
    args = parser.parse_args()
    print("Env.step, frameskip 1, %s class: %.0f steps/s"
          % ("Gymnasium's" if zorbling.GYMNASIUM else "the module's", env_steps()))
    for threads in (1, 2, 4, 8):
        rate = vec_steps(threads)
        print("VecEnv(256).step, %d thread%s asked (%d used): %.0f environment steps/s"
              % (threads, "" if threads == 1 else "s", vec_steps.used, rate))
    print("memory per environment: %.1f kB" % (memory_per_env() / 1024))
    for record in (False, True):
        print("VecEnv(2048), 6000 random steps, record=%s: resident set grew %.1f MB"
              % (record, memory_over_steps(record) / 1024))
    clone, restore, dumps, loads, size = snapshots()
    print("Env mid-episode: clone_state %.1f us, restore_state %.1f us, pickle.dumps %.1f us, "
          "pickle.loads %.1f us (a state of %d bytes)" % (clone, restore, dumps, loads, size))
    median, worst, caught, tries = interrupt_latency()
    print("Ctrl+C during VecEnv(8192, frameskip=2000).step, 2 threads: KeyboardInterrupt after "
          "%.1f ms (median), %.1f ms (worst), %d of %d tries" % (median, worst, caught, tries))
    for program in [args.program] + ([args.also] if args.also else []):
        for name, ask in (("wait 1 passes + state", "wait 1 passes\nstate\n"),
                          ("wait 1 passes + observe", "wait 1 passes\nobserve\n"),
                          ("wait 4 passes or poll + state", "wait 4 passes or poll\nstate\n")):
            rate, cpu = round_trips(program, ask)
            print("%s: pipe, key change + %s: %.0f round trips/s, program CPU %.1f us each"
                  % (program, name, rate, cpu * 1e6))
        rate, cpu = round_trips(program, "wait 1 passes\nstate\n", count=1000, runs=1,
                                think=0.001)
        print("%s: pipe, a client that thinks 1 ms a step: %.0f round trips/s, program CPU "
              "%.1f us each" % (program, rate, cpu * 1e6))


if __name__ == "__main__":
    main()
