#!/usr/bin/python3
"""Measures the web build in headless Chromium (software rendering) and prints the figures,
with the native window's beside them when its benchmark is given.

Usage: figures.py SITE-FOLDER [SECONDS-PER-SCREEN] [--window build/zorbling_window_bench]

- the site's size, raw and gzipped, file by file;
- the time from navigation to the first frame on the canvas (median of five loads);
- the CPU share of one core taken by the browser's whole process tree at the notice screen,
  at the title board, in a game with continuous fire, in a paused game and watching that run's
  recording at 1x (during its game), with the frames drawn and the waits made a second;
- the virtual clock against real time over a minute of play (title board, then a game);
- the browser's floor in the same run: a bare page (floor.html) changing a small square as many
  times a second as the game's page drew frames on each screen, and the same page drawing
  nothing, with and without listening for game controllers;
- with --window: the native window on the same three screens in the same run (640 x 480, the
  picture path it chooses, on an Xvfb server of its own; the program's share, then the X
  server's).
"""

import gzip
import json
import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "platform", "web"))
import cdp  # noqa: E402


def sizes(site):
    raw = packed = 0
    rows = []
    for name in sorted(os.listdir(site)):
        path = os.path.join(site, name)
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        z = len(gzip.compress(data, 9))
        rows.append((name, len(data), z))
        raw += len(data)
        packed += z
    for name, r, z in rows:
        print(f"size    {name:22} {r / 1000:7.1f} kB raw {z / 1000:7.1f} kB gzipped")
    print(f"size    {'whole site':22} {raw / 1000:7.1f} kB raw {packed / 1000:7.1f} kB gzipped")


def first_frame(server):
    times = []
    for _ in range(5):
        browser = cdp.Browser()
        try:
            browser.open_page()
            browser.navigate(server.url("index.html"))
            times.append(browser.wait_for("zorbling.firstFrame()", timeout=20))
        finally:
            browser.close()
    print(f"first   navigation to first frame: median {statistics.median(times):.0f} ms "
          f"(of {', '.join(f'{t:.0f}' for t in times)})")


def cpu_share(browser, seconds, counters="[zorbling.presents(), zorbling.waits()]"):
    """The browser's share of a core over seconds, then how fast each of the page's counters
    (frames drawn, waits made) went up."""
    c0, t0 = browser.cpu_seconds(), time.monotonic()
    before = browser.evaluate(counters)
    time.sleep(seconds)
    c1, t1 = browser.cpu_seconds(), time.monotonic()
    after = browser.evaluate(counters)
    real = t1 - t0
    return (100 * (c1 - c0) / real, *((a - b) / real for a, b in zip(after, before)))


def report(what, measured, extra=""):
    share, fps, waits = measured
    print(f"cpu     {what:15} {share:5.1f} % of a core, {fps:4.1f} frames drawn and "
          f"{waits:5.1f} waits a second{extra}")


def screens(server, seconds):
    browser = cdp.Browser()
    try:
        browser.open_page()
        browser.navigate(server.url("index.html"))
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        time.sleep(1)
        box = browser.evaluate("zorbling.box()")
        print(f"window  1024 x 768, the picture {box['w']:.0f} x {box['h']:.0f}")
        rates = []
        measured = cpu_share(browser, seconds)
        rates.append(measured[1])
        report("notice screen:", measured)
        browser.type_char("x")
        browser.wait_for("zorbling.mode() == 'board'")
        clock0 = browser.evaluate("[zorbling.virtualSeconds(), performance.now() / 1000]")
        measured = cpu_share(browser, seconds)
        rates.append(measured[1])
        report("title board:", measured)
        for ch in " ny":  # no sound, continuous fire
            browser.type_char(ch)
            time.sleep(0.3)
        browser.wait_for("zorbling.state().ContinuousFire == 1")
        measured = cpu_share(browser, seconds)
        rates.append(measured[1])
        report("game with fire:", measured, f" (score {browser.evaluate('zorbling.state().Score')})")
        clock1 = browser.evaluate("[zorbling.virtualSeconds(), performance.now() / 1000]")
        real = clock1[1] - clock0[1]
        if real < 60:
            time.sleep(60 - real)
            clock1 = browser.evaluate("[zorbling.virtualSeconds(), performance.now() / 1000]")
            real = clock1[1] - clock0[1]
        virtual = clock1[0] - clock0[0]
        print(f"clock   virtual {virtual:.3f} s in real {real:.3f} s: ratio {virtual / real:.4f}")
        browser.evaluate("zorbling.pause()")
        browser.wait_for("zorbling.paused()")
        report("paused game:", cpu_share(browser, seconds))
        # The same run watched at 1x from its recording, measured once the watch shows the
        # game (the game in the recording lasts longer than the measurement).
        browser.evaluate("zorbling.pause(false)")
        recording = browser.evaluate("zorbling.recording()")
        browser.evaluate(f"zorbling.watch({json.dumps(recording)}, 1); 0")
        browser.wait_for("zorbling.watching() && zorbling.watching().pass > 0", timeout=60)
        measured = cpu_share(browser, seconds)
        report("watching at 1x:", measured,
               f" (pass {browser.evaluate('zorbling.watching().pass')} of "
               f"{browser.evaluate('zorbling.watching().passes')})")
    finally:
        browser.close()
    return rates


def floor(rates, seconds):
    """The bare page at each rate, then drawing nothing, with and without controllers."""
    server = cdp.Server(os.path.dirname(os.path.abspath(__file__)))
    try:
        for hz, pads in [(round(r), 0) for r in rates] + [(0, 1), (0, 0)]:
            browser = cdp.Browser()
            try:
                browser.open_page()
                browser.navigate(server.url(f"floor.html#hz={hz}&pads={pads}"))
                browser.wait_for("window.floor")
                time.sleep(1)
                share, fps = cpu_share(browser, seconds, "[floor.frames()]")
            finally:
                browser.close()
            what = (f"a bare page, {hz} changes a second:" if hz else
                    "a bare page listening for controllers:" if pads else "a bare page, idle:")
            print(f"floor   {what:39} {share:5.1f} % of a core, {fps:4.1f} frames drawn a second")
    finally:
        server.close()


def native_window(bench, seconds):
    """The window's benchmark on its notice, attract cycle and game, 640 x 480, on the picture
    path the program chooses by itself."""
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        display = xvfb.stdout.readline().decode().strip()
        env = dict(os.environ, DISPLAY=":" + display, ZORBLING_XSERVER_PID=str(xvfb.pid))
        run = subprocess.run([bench, "--benchmark_filter=BM_Screen/path:0/load:[0-2]/fullscreen:0"],
                             env=env, capture_output=True, text=True, timeout=60 + 20 * seconds)
        names = {"0": "notice screen:", "1": "attract cycle:", "2": "game with fire:"}
        for line in run.stdout.splitlines():
            m = re.match(r"BM_Screen/path:0/load:(\d)/fullscreen:0.*", line)
            if not m:
                continue
            cpu = re.search(r"cpu_%=([\d.]+)", line)
            x = re.search(r"x_server_%=([\d.]+)", line)
            fps = re.search(r"frames_per_s=([\d.]+)", line)
            print(f"window  {names[m.group(1)]:15} {float(cpu.group(1)):5.2f} % + "
                  f"{float(x.group(1)) if x else 0:4.2f} % (X server) of a core, "
                  f"{float(fps.group(1)) if fps else 0:4.1f} frames drawn a second")
        if run.returncode != 0:
            print("window  the benchmark failed:", run.stderr.strip()[-300:])
    finally:
        os.killpg(xvfb.pid, 15)
        xvfb.wait()


def main():
    args = sys.argv[1:]
    bench = None
    if "--window" in args:
        i = args.index("--window")
        bench = args[i + 1]
        del args[i:i + 2]
    site = args[0]
    seconds = float(args[1]) if len(args) > 1 else 20
    sizes(site)
    server = cdp.Server(site)
    try:
        first_frame(server)
        rates = screens(server, seconds)
    finally:
        server.close()
    floor(rates, seconds)
    if bench:
        native_window(bench, seconds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
