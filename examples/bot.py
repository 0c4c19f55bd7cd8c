#!/usr/bin/env python3
"""A bot that plays ZORBLING game after game through the live headless protocol.

One run of `zorbling --headless --script -` plays every game, with the standard library only.
The bot types the keys that start a game and chooses its seed; then every step it sends the
keys it holds, `wait 1 passes or poll` and `observe`, and reads the answer. It holds fire,
steers clear of crawler segments coming down near the blaster and otherwise lines up under the
lowest one. The pass that loses the last blaster ends that wait at the front end's first poll,
where the answer says the game is over and holds its final score; the bot then types its
initials if the score made the high-score table, and starts the next game.

    python3 examples/bot.py [--games N] [--program build/zorbling]
"""
import argparse
import json
import subprocess

LEFT, RIGHT = 'numlock', 'scrolllock'


def choose(seen):
    """The key to hold this pass: LEFT, RIGHT or None."""
    row, col = divmod(seen['BlasterPos'], 80)
    col //= 2
    segments = [divmod(p, 80) for p in seen['SegPos'] if p >= 0]
    segments = [(r, c // 2) for r, c in segments]
    near = [c for r, c in segments if r >= row - 4 and abs(c - col) <= 2]
    if near:  # a segment is coming down on the blaster: move away from it
        return RIGHT if near[0] <= col and col < 39 else LEFT
    if segments:  # line up under the lowest segment, to shoot it
        target = max(segments)[1]
        if target < col:
            return LEFT
        if target > col:
            return RIGHT
    return None


class Program:
    """The program on the far end of two pipes."""

    def __init__(self, program):
        self.run = subprocess.Popen([program, '--headless', '--script', '-'],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def ask(self, lines):
        """Sends lines, the last of them `observe`, and returns the observation."""
        self.run.stdin.write(lines.encode())
        self.run.stdin.flush()
        answer = self.run.stdout.readline().decode()
        if not answer.startswith('observe '):
            raise RuntimeError('the program ended: %r' % answer)
        return json.loads(answer[len('observe '):])

    def close(self):
        self.run.stdin.close()
        return self.run.wait()


def play(program, seed, first):
    """Plays one game from the title board (after the notice screen when first); returns its
    final score and the number of passes it lasted."""
    start = 'type "x"\nwait 3 polls\n' if first else ''
    seen = program.ask(start + 'type " ny"\nseed %d\nwait 1 passes\nobserve\n' % seed)
    passes_before = seen['passes'] - 1
    steer = None  # the steering key held besides Caps Lock, if any
    lines = 'hold capslock\n'
    while not seen['over']:
        seen = program.ask(lines + 'wait 1 passes or poll\nobserve\n')
        key = choose(seen)
        lines = ''
        if key != steer:
            lines += 'release %s\n' % steer if steer else ''
            lines += 'hold %s\n' % key if key else ''
            steer = key
    score, passes = seen['Score'], seen['passes'] - passes_before
    # Past the poll that discards keys typed as the game ended: the initials entry, or the
    # title board straight away.
    seen = program.ask('release all\nwait 1 polls\nobserve\n')
    if seen['screen'] == 'entry':
        seen = program.ask('type "BOT\\r"\nwait 4 polls\nobserve\n')
    if seen['screen'] != 'title':
        raise RuntimeError('expected the title board, found %s' % seen['screen'])
    return score, passes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--games', type=int, default=3, metavar='N',
                        help='how many games to play, all in one run (default 3)')
    parser.add_argument('--program', default='build/zorbling',
                        help='the zorbling program (default build/zorbling)')
    args = parser.parse_args()
    program = Program(args.program)
    for game in range(args.games):
        score, passes = play(program, game, game == 0)
        print('game %d: score %d in %d passes' % (game + 1, score, passes), flush=True)
    status = program.close()
    if status != 0:
        raise SystemExit('the program ended with status %d' % status)


if __name__ == '__main__':
    main()
