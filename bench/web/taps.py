#!/usr/bin/python3
"""Measures taps and a hold in the web build, in headless Chromium, and prints the figures.

Usage: taps.py SITE-FOLDER [TRIALS]

Each trial loads the page, starts a game (any key, Space, N, N) and sends, as real key events
over the DevTools protocol: ten taps of the arrow keys, right and left in turn, each 5 ms
from press to release and 220 to 280 ms apart, then the right arrow held for 600 ms with
auto-repeats every 33 ms. The page itself notes the moment of each key event and, at every
display frame, whether the blaster has moved (the game's state): so the times are those of the
first display frame whose state shows the move, to within a frame (16.7 ms at 60 Hz).

Printed: the taps, how many moved the blaster exactly one cell, the time from the press to the
frame that shows the move (mean and longest), and after the hold's release the cells it moved
and the time of its last move. A trial in which the game cost the blaster is left out.
"""

import os
import random
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "platform", "web"))
import cdp  # noqa: E402

# Notes the arrow keys' events and every change of the blaster's position, at display frames.
WATCH = """(() => {
  const state = () => { const s = zorbling.state(); return typeof s === 'string' ? JSON.parse(s) : s; };
  const notes = [];
  window.tapNotes = notes;
  for (const type of ['keydown', 'keyup'])
    window.addEventListener(type, e => {
      if (e.code === 'ArrowRight' || e.code === 'ArrowLeft')
        notes.push({t: performance.now(), what: type, repeat: e.repeat});
    }, true);
  let last = state();
  const frame = () => {
    const s = state();
    if (s.BlasterPos !== last.BlasterPos || s.BlastersLeft !== last.BlastersLeft)
      notes.push({t: performance.now(), what: 'move', pos: s.BlasterPos, left: s.BlastersLeft});
    last = s;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return true;
})()"""

RIGHT = ("ArrowRight", 39)
LEFT = ("ArrowLeft", 37)


def arrow(browser, which, event_type, repeat=False):
    code, vk = which
    browser.key(event_type, code, code, vk, repeat=repeat)


def trial(server, rng):
    """One trial; returns its notes, or None when the game cost the blaster."""
    browser = cdp.Browser()
    try:
        browser.open_page()
        browser.navigate(server.url("index.html"))
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        browser.type_char("x")
        browser.wait_for("zorbling.dump().indexOf('HI SCORES') >= 0")
        for ch in " nn":
            browser.type_char(ch)
            time.sleep(0.3)
        browser.wait_for("(s => (typeof s === 'string' ? JSON.parse(s) : s).passes > 10)"
                         "(zorbling.state())")
        time.sleep(0.3)
        browser.evaluate(WATCH)
        for i in range(10):
            time.sleep(0.25 + rng.uniform(-0.03, 0.03))
            which = RIGHT if i % 2 == 0 else LEFT
            arrow(browser, which, "rawKeyDown")
            time.sleep(0.005)
            arrow(browser, which, "keyUp")
        time.sleep(0.4)
        arrow(browser, RIGHT, "rawKeyDown")
        end = time.monotonic() + 0.6
        while time.monotonic() < end:
            time.sleep(0.033)
            arrow(browser, RIGHT, "rawKeyDown", repeat=True)
        arrow(browser, RIGHT, "keyUp")
        time.sleep(0.8)
        notes = browser.evaluate("window.tapNotes")
    finally:
        browser.close()
    lefts = {n["left"] for n in notes if n["what"] == "move"}
    if len(lefts) > 1:
        return None
    return notes


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    trials = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    server = cdp.Server(sys.argv[1])
    rng = random.Random(11)
    taps = one_cell = lost = 0
    to_move, after_cells, last_moves = [], [], []
    try:
        for _ in range(trials):
            notes = trial(server, rng)
            if notes is None:
                lost += 1
                continue
            downs = [n for n in notes if n["what"] == "keydown" and not n["repeat"]]
            moves = [n for n in notes if n["what"] == "move"]
            release = [n for n in notes if n["what"] == "keyup"][-1]["t"]
            for d in downs[:-1]:  # the taps; the last press is the hold's
                taps += 1
                seen = [m for m in moves if d["t"] <= m["t"] < d["t"] + 180]
                if seen:
                    to_move.append(seen[0]["t"] - d["t"])
                one_cell += len(seen) == 1
            after = [m for m in moves if m["t"] > release]
            after_cells.append(len(after))
            last_moves.append(after[-1]["t"] - release if after else 0.0)
    finally:
        server.close()
    print(f"taps    {taps} taps in {trials - lost} trials ({lost} lost to the game), "
          f"{one_cell} moved the blaster exactly one cell")
    if to_move:
        print(f"tap     press to the frame that shows the move: mean {statistics.mean(to_move):.1f} "
              f"ms, longest {max(to_move):.1f} ms")
    if after_cells:
        print(f"hold    after the release: {statistics.mean(after_cells):.1f} cells, the last move "
              f"at most {max(last_moves):.1f} ms after it")


if __name__ == "__main__":
    main()
