#!/usr/bin/env python3
"""Drives the program through pipes, as a bot does: a few lines at a time, each group ending in a
line that prints, and the next group only once its answer has come. A runner that read ahead
would never answer, so every read is bounded by a timeout. What the stream printed must equal
what the same lines print from a file, and a bad line mid-stream must end the run with status 2
and the line's number, after the answers before it.

Usage: pipe-test.py PROGRAM
"""
import os
import select
import subprocess
import sys
import tempfile

TIMEOUT = 10  # seconds for any one answer

# Groups of lines, each ending in a line that prints.
GROUPS = [
    ['clock 17', 'type "x"', 'wait 3 polls', 'state'],
    ['type " ny"', 'seed 77', 'wait 1 passes', 'dump'],
    ['hold capslock', 'wait 1 passes', 'state'],
    ['hold numlock', 'wait 5 passes', 'dump hex'],
    ['release numlock', 'hold scrolllock', 'wait 40 passes', 'tones'],
    ['release all', 'wait 1 passes', 'state'],
    # The game plays itself out with continuous fire; the wait ends at the front end's poll.
    ['wait 100000000 passes or poll', 'observe'],
]


def answer_lines(last, first_line):
    """How many lines the answer to the printing line last has."""
    if last in ('state', 'observe'):
        return 1
    if last in ('dump', 'dump hex'):
        return 26
    if last == 'tones':
        return 1 + int(first_line.split()[1])
    raise ValueError(last)


class Program:
    def __init__(self, program):
        self.p = subprocess.Popen([program, '--headless', '--script', '-'], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)
        self.pending = b''

    def send(self, lines):
        self.p.stdin.write(''.join(l + '\n' for l in lines).encode())

    def read_line(self):
        while b'\n' not in self.pending:
            ready, _, _ = select.select([self.p.stdout], [], [], TIMEOUT)
            if not ready:
                self.p.kill()
                sys.exit('FAILED: no answer within %d s: the lines were not carried out as they came'
                         % TIMEOUT)
            chunk = os.read(self.p.stdout.fileno(), 65536)
            if not chunk:
                sys.exit('FAILED: the output ended early')
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b'\n')
        return line + b'\n'

    def finish(self):
        self.p.stdin.close()
        rest = self.pending + self.p.stdout.read()
        err = self.p.stderr.read().decode()
        return rest, err, self.p.wait(timeout=TIMEOUT)


def main():
    program = sys.argv[1]
    all_lines = []
    streamed = b''
    p = Program(program)
    for lines in GROUPS:
        p.send(lines)
        all_lines += lines
        first = p.read_line()
        streamed += first
        for _ in range(answer_lines(lines[-1], first.decode()) - 1):
            streamed += p.read_line()
    rest, err, status = p.finish()
    streamed += rest
    if status != 0 or err or rest:
        sys.exit('FAILED: status %d, standard error %r, unasked output %r' % (status, err, rest))

    with tempfile.NamedTemporaryFile('w', suffix='.zs', delete=False) as f:
        f.write(''.join(l + '\n' for l in all_lines))
    try:
        from_file = subprocess.run([program, '--headless', '--script', f.name],
                                   capture_output=True, timeout=TIMEOUT)
    finally:
        os.unlink(f.name)
    if from_file.stdout != streamed or from_file.returncode != 0:
        sys.exit('FAILED: the stream printed %d bytes, the file %d (status %d)'
                 % (len(streamed), len(from_file.stdout), from_file.returncode))

    # A bad line after an answered group: its answer came, then the run ends on that line.
    p = Program(program)
    p.send(GROUPS[0])
    p.read_line()
    p.send(['wait 2 polls', 'jump', 'state'])
    rest, err, status = p.finish()
    want = "zorbling: script line 6: unknown command 'jump'\n"
    if status != 2 or err != want or rest:
        sys.exit('FAILED: a bad line mid-stream gave status %d and %r (output %r), not 2 and %r'
                 % (status, err, rest, want))
    print('streamed %d bytes in %d round trips, as from a file; a bad line mid-stream: status 2'
          % (len(streamed), len(GROUPS)))


main()
