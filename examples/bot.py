#!/usr/bin/env python3
"""A bot that plays ZORBLING through the live headless protocol, with the standard library only.

Each game is one run of `zorbling --headless --script -`: the bot types the keys that start a
game, then every pass sends the keys it holds, `wait 1 passes` and `state`, and reads the state
line. It holds fire, steers clear of crawler segments coming down near the blaster and otherwise
lines up under the lowest one. When the last blaster is lost no further pass starts, so that
wait is never reached: the run ends (status 3, after --max-steps polls of the front end) and the
bot takes the last score it saw.

    python3 examples/bot.py [--games N] [--program build/zorbling]
"""
import argparse
import json
import subprocess

START = 'clock {seed}\ntype "x"\nwait 3 polls\ntype " ny"\nwait 1 passes\nhold capslock\n'
LEFT, RIGHT = 'numlock', 'scrolllock'


def choose(state):
    """The key to hold this pass: LEFT, RIGHT or None."""
    row, col = divmod(state['BlasterPos'], 80)
    col //= 2
    segments = [divmod(p, 80) for p in state['SegPos'] if p >= 0]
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


def play(program, seed):
    """Plays one game; returns its score and the number of passes it lasted."""
    run = subprocess.Popen([program, '--headless', '--script', '-', '--max-steps', '1000'],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    send, answers = run.stdin, run.stdout
    send.write(START.format(seed=seed % 60).encode())
    held, score, passes = None, 0, 0
    try:
        while True:
            send.write(b'wait 1 passes\nstate\n')
            send.flush()
            line = answers.readline()
            if not line:  # the game is over
                break
            state = json.loads(line[len('state '):])
            score, passes = state['Score'], state['passes']
            key = choose(state)
            if key != held:
                lines = ('release %s\n' % held if held else '') + ('hold %s\n' % key if key else '')
                send.write(lines.encode())
                held = key
    except BrokenPipeError:
        pass
    run.wait()
    return score, passes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--games', type=int, default=3, metavar='N',
                        help='how many games to play, one run each (default 3)')
    parser.add_argument('--program', default='build/zorbling',
                        help='the zorbling program (default build/zorbling)')
    args = parser.parse_args()
    for game in range(args.games):
        score, passes = play(args.program, game)
        print('game %d: score %d in %d passes' % (game + 1, score, passes))


if __name__ == '__main__':
    main()
