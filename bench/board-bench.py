#!/usr/bin/env python3
"""The score board under load, on this machine only (127.0.0.1 and Unix sockets):

  1. verified submissions a second, and their latency (median, 99th percentile), with CLIENTS
     clients at once (zorbling_board_load), on SQLite and on a private PostgreSQL server, for
     recordings of a short game (about 5,000 passes) and of a long session (about 50,000);
  2. how fast the board verifies, in game passes a second of one submission at a time, beside
     `zorbling --headless --replay` of the same recording.

Every recording is distinct (its initials differ), so that none is answered as a repeat.
The short game is one script of waits and keys (Caps Lock held from the first pass); the long
session is the example bot's play of three seeded games (so in the bots' table), recorded once
and then replayed with other initials for the last one. Everything is bounded: the number of recordings, and --seconds for each load.

    python3 bench/board-bench.py [--build build] [--clients 16] [--short N] [--long N]
                                 [--seconds S] [--no-postgres]
"""
import argparse
import concurrent.futures
import glob
import itertools
import json
import os
import pwd
import re
import shutil
import signal
import statistics
import string
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'examples'))
import bot  # noqa: E402

# A game of 4,989 passes on the clock's seed (so in the players' table): fire held from the
# first pass, no steering, then the initials.
SHORT = '''clock 13
type "x"
wait 3 polls
type " nn"
wait 1 passes
hold capslock
wait 100000 passes or poll
release all
wait 1 polls
type "{initials}\\r"
wait 4 polls
'''
# The example bot's games of these seeds, one after another in one run, last 24,925, 18,843 and
# 5,874 passes: 49,642 in all (the benchmark prints how many it found).
LONG_SEEDS = (21, 4, 3)


def initials(n):
    letters = string.ascii_uppercase
    return letters[n // 676 % 26] + letters[n // 26 % 26] + letters[n % 26]


def record(program, script, out):
    """Runs a script headless and records it into out."""
    subprocess.run([program, '--headless', '--script', '-', '--record', out],
                   input=script.encode(), stdout=subprocess.DEVNULL, check=True, timeout=60)


def bot_session(program, out):
    """The example bot's games of LONG_SEEDS in one run, recorded; returns the script without
    its checks, the last game's initials replaced by {initials}."""
    run = subprocess.Popen([program, '--headless', '--script', '-', '--record', out],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    player = bot.Program.__new__(bot.Program)
    player.run = run
    for i, seed in enumerate(LONG_SEEDS):
        bot.play(player, seed, i == 0)
    if player.close() != 0:
        raise SystemExit('the bot session did not end cleanly')
    text = open(out).read()
    lines = [line for line in text.splitlines() if not line.startswith('expect ')]
    script = '\n'.join(lines) + '\n'
    typed = 'type "B"\nwait 1 polls\ntype "O"\nwait 1 polls\ntype "T"\n'
    at = script.rindex(typed)
    return (script[:at] + 'type "{0}"\nwait 1 polls\ntype "{1}"\nwait 1 polls\ntype "{2}"\n'
            + script[at + len(typed):])


def make_recordings(program, folder, template, count, jobs):
    os.makedirs(folder, exist_ok=True)
    files = [os.path.join(folder, '%05d.zs' % i) for i in range(count)]

    def one(i):
        mark = initials(i)
        if '{initials}' in template:
            script = template.replace('{initials}', mark)
        else:
            script = template.replace('{0}', mark[0]).replace('{1}', mark[1]).replace('{2}', mark[2])
        record(program, script, files[i])

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(one, range(count)))
    return files


def passes_of(recording):
    """The passes of the games a recording ends, as its last state line shows them."""
    return int(re.findall(r'"passes":(\d+)', open(recording).read())[-1])


class PrivatePostgres:
    """A PostgreSQL server of its own in a temporary folder, on a Unix socket only; as root it
    runs as Debian's postgres user, which the server requires."""

    def __init__(self):
        found = sorted(glob.glob('/usr/lib/postgresql/*/bin/initdb'))
        if not found:
            raise RuntimeError("PostgreSQL's initdb is not installed (postgresql-15)")
        self.bin = os.path.dirname(found[-1])
        self.dir = tempfile.mkdtemp(prefix='zorbling-pg-')
        self.prefix = []
        if os.getuid() == 0:
            os.chown(self.dir, pwd.getpwnam('postgres').pw_uid, -1)
            self.prefix = ['runuser', '-u', 'postgres', '--']
        self.run('initdb', '-D', self.dir + '/data', '-A', 'trust', '-U', 'zb', '-E', 'UTF8')
        self.run('pg_ctl', '-D', self.dir + '/data', '-l', self.dir + '/log', '-w', '-o',
                 "-k %s -c listen_addresses='' -c max_connections=200" % self.dir, 'start')
        self.url = 'postgresql://zb@/postgres?host=' + self.dir

    def run(self, tool, *args):
        subprocess.run(self.prefix + [os.path.join(self.bin, tool)] + list(args), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=self.dir,
                       timeout=120)

    def psql(self, sql):
        subprocess.run(['psql', '-q', '-h', self.dir, '-U', 'zb', '-d', 'postgres', '-c', sql],
                       check=True, stdout=subprocess.DEVNULL, timeout=60)

    def close(self):
        self.run('pg_ctl', '-D', self.dir + '/data', '-m', 'fast', '-w', 'stop')
        shutil.rmtree(self.dir, ignore_errors=True)


class Board:
    """zorbling-board on a free loopback port."""

    def __init__(self, program, db):
        self.run = subprocess.Popen([program, '--db', db, '--listen', '127.0.0.1:0'],
                                    stderr=subprocess.PIPE, text=True)
        line = self.run.stderr.readline()
        m = re.search(r'listening on http://127\.0\.0\.1:(\d+)/', line)
        if not m:
            raise RuntimeError('the board says %r' % line)
        self.port = int(m.group(1))

    def listed(self, table):
        url = 'http://127.0.0.1:%d/api/scores?table=%s&limit=1000' % (self.port, table)
        with urllib.request.urlopen(url, timeout=30) as answer:
            return len(json.load(answer)['scores'])

    def close(self):
        self.run.send_signal(signal.SIGTERM)
        if self.run.wait(timeout=60) != 0:
            raise RuntimeError('the board ended with status %d' % self.run.returncode)


def load(build, port, clients, seconds, files):
    done = subprocess.run([os.path.join(build, 'zorbling_board_load'), '--port', str(port),
                           '--clients', str(clients), '--seconds', str(seconds)] + files,
                          stdout=subprocess.PIPE, text=True, timeout=seconds + 120)
    result = json.loads(done.stdout)
    if done.returncode != 0:
        print('  the load generator saw problems: %s' % result['first_problem'], file=sys.stderr)
    return result


def process_ms(program, recording, runs):
    """The median wall time of `zorbling --headless --replay` of a recording, a process each
    time (its start-up included), in ms; the replay bounds itself (--max-run-steps)."""
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        pid = os.posix_spawn(program, [program, '--headless', '--replay', recording,
                                       '--max-run-steps', '20000000'], dict(os.environ),
                             file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])
        _, status, _ = os.wait4(pid, 0)
        times.append(time.perf_counter() - t0)
        if os.waitstatus_to_exitcode(status) != 0:
            raise RuntimeError('the replay of %s did not play as recorded' % recording)
    return statistics.median(times) * 1000


def in_process_ms(build, recordings):
    """zorbling_verify_bench's medians of 5 repetitions, in ms: {(kind, name): ms}."""
    done = subprocess.run([os.path.join(build, 'zorbling_verify_bench'), '--benchmark_format=json',
                           '--benchmark_repetitions=5', '--benchmark_report_aggregates_only=true']
                          + recordings, stdout=subprocess.PIPE, text=True, check=True,
                          timeout=600)
    found = {}
    for b in json.loads(done.stdout)['benchmarks']:
        if b.get('aggregate_name') == 'median':
            kind, name = b['run_name'].split('/', 1)
            found[(kind, name)] = b['real_time']
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--build', default='build', help='the build folder (default build)')
    parser.add_argument('--clients', type=int, default=16, help='clients at once (default 16)')
    parser.add_argument('--short', type=int, default=8000, metavar='N',
                        help='recordings of the short game for each load (default 8000)')
    parser.add_argument('--long', type=int, default=800, metavar='N',
                        help='recordings of the long session for each load (default 800)')
    parser.add_argument('--seconds', type=int, default=60, metavar='S',
                        help='the longest each load may take (default 60)')
    parser.add_argument('--jobs', type=int, default=6, help='processes making recordings (6)')
    parser.add_argument('--no-postgres', action='store_true', help='SQLite only')
    args = parser.parse_args()
    game = os.path.join(args.build, 'zorbling')
    server = os.path.join(args.build, 'zorbling-board')
    work = tempfile.mkdtemp(prefix='zorbling-board-bench-')
    postgres = None
    try:
        t0 = time.perf_counter()
        kinds = []
        short = make_recordings(game, work + '/short', SHORT, args.short, args.jobs)
        kinds.append(('short game', short))
        template = bot_session(game, work + '/bot-session.zs')
        long_ = make_recordings(game, work + '/long', template, args.long, args.jobs)
        kinds.append(('long session', long_))
        print('made %d + %d recordings in %.1f s (%d and %d passes; %d and %d bytes)' % (
            len(short), len(long_), time.perf_counter() - t0, passes_of(short[0]),
            passes_of(long_[0]), os.path.getsize(short[0]), os.path.getsize(long_[0])))

        stores = [('SQLite', lambda name: os.path.join(work, name + '.sqlite'))]
        if not args.no_postgres:
            postgres = PrivatePostgres()

            def fresh_database(name):
                postgres.psql('CREATE DATABASE "%s"' % name)
                return postgres.url.replace('/postgres?', '/%s?' % name)

            stores.append(('PostgreSQL', fresh_database))

        print('\n| store | recording | clients | verified/s | game passes/s | median ms | '
              'p99 ms | max ms | max of first requests, ms | verified of sent |')
        print('|---|---|---|---|---|---|---|---|---|---|')
        names = ('b%d' % i for i in itertools.count())
        single = {}
        for store, database in stores:
            for kind, files in kinds:
                for clients, chosen in ((args.clients, files), (1, files[:500 if kind ==
                                                                             'short game' else 100])):
                    # A fresh board each time, so that every recording is new to it.
                    board = Board(server, database(next(names)))
                    try:
                        r = load(args.build, board.port, clients, args.seconds, chosen)
                        table = 'players' if kind == 'short game' else 'bots'
                        listed = board.listed(table)
                    finally:
                        board.close()
                    games = 1 if kind == 'short game' else len(LONG_SEEDS)
                    if listed != min(1000, r['created'] * games):
                        print('  the board lists %d entries, not %d' % (listed, r['created'] *
                                                                       games), file=sys.stderr)
                    if clients == 1:
                        single[(store, kind)] = r
                    print('| %s | %s | %d | %.0f | %.3g | %.2f | %.2f | %.2f | %.2f | %d of %d |' % (
                        store, kind, clients, r['per_second'], r['passes_per_second'],
                        r['median_ms'], r['p99_ms'], r['max_ms'], r['first_max_ms'], r['created'],
                        r['sent']),
                          flush=True)

        print('\n| recording | passes | a replay process (start-up included) | headless replay '
              'in process | VerifyRecording in process | verification / replay | the board, one '
              'client |')
        print('|---|---|---|---|---|---|---|')
        firsts = []
        for kind, files in kinds:
            firsts.append(os.path.join(work, kind.replace(' ', '-') + '.zs'))
            shutil.copyfile(files[0], firsts[-1])
        inside = in_process_ms(args.build, firsts)
        for (kind, files), first in zip(kinds, firsts):
            name = os.path.basename(first)
            passes = passes_of(first)
            process = process_ms(game, first, 30)
            replay = inside[('BM_HeadlessReplay', name)]
            verify = inside[('BM_VerifyRecording', name)]
            board_ms = single[('SQLite', kind)]['median_ms']
            rate = lambda ms: '%.3g M passes/s' % (passes / ms / 1000)
            print('| %s | %d | %.2f ms | %.3f ms, %s | %.3f ms, %s | %.2fx | %.2f ms, %s |' % (
                kind, passes, process, replay, rate(replay), verify, rate(verify), verify / replay,
                board_ms, rate(board_ms)))
    finally:
        if postgres:
            postgres.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
