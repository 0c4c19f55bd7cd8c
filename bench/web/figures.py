#!/usr/bin/python3
"""Measures the web build in headless Chromium (software rendering) and prints the figures.

Usage: figures.py SITE-FOLDER [SECONDS-PER-SCREEN]

- the site's size, raw and gzipped;
- the time from navigation to the first frame on the canvas (median of five loads);
- the CPU share of one core taken by the browser's whole process tree at the notice screen,
  at the title board and in a game with continuous fire;
- the virtual clock against real time over a minute of play.
"""

import gzip
import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "platform", "web"))
import cdp  # noqa: E402


def sizes(site):
    raw = packed = 0
    rows = []
    for name in ("index.html", "zorbling.js", "zorbling.wasm"):
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        z = len(gzip.compress(data, 9))
        rows.append((name, len(data), z))
        raw += len(data)
        packed += z
    for name, r, z in rows:
        print(f"size    {name:14} {r / 1000:7.1f} kB raw {z / 1000:7.1f} kB gzipped")
    print(f"size    {'whole site':14} {raw / 1000:7.1f} kB raw {packed / 1000:7.1f} kB gzipped")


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


def cpu_share(browser, seconds):
    c0, t0 = browser.cpu_seconds(), time.monotonic()
    f0 = browser.evaluate("zorbling.presents()")
    time.sleep(seconds)
    c1, t1 = browser.cpu_seconds(), time.monotonic()
    f1 = browser.evaluate("zorbling.presents()")
    return 100 * (c1 - c0) / (t1 - t0), (f1 - f0) / (t1 - t0)


def screens(server, seconds):
    browser = cdp.Browser()
    try:
        browser.open_page()
        browser.navigate(server.url("index.html"))
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        share, fps = cpu_share(browser, seconds)
        print(f"cpu     notice screen:  {share:5.1f} % of a core, {fps:4.1f} frames drawn a second")
        browser.type_char("x")
        browser.wait_for("zorbling.dump().indexOf('HI SCORES') >= 0")
        clock0 = browser.evaluate("[zorbling.virtualSeconds(), performance.now() / 1000]")
        share, fps = cpu_share(browser, seconds)
        print(f"cpu     title board:    {share:5.1f} % of a core, {fps:4.1f} frames drawn a second")
        for ch in " ny":  # no sound, continuous fire
            browser.type_char(ch)
            time.sleep(0.3)
        browser.wait_for("JSON.parse(zorbling.state()).ContinuousFire == 1")
        share, fps = cpu_share(browser, seconds)
        state = json.loads(browser.evaluate("zorbling.state()"))
        print(f"cpu     game with fire: {share:5.1f} % of a core, {fps:4.1f} frames drawn a second "
              f"(score {state['Score']})")
        clock1 = browser.evaluate("[zorbling.virtualSeconds(), performance.now() / 1000]")
        real = clock1[1] - clock0[1]
        if real < 60:
            time.sleep(60 - real)
            clock1 = browser.evaluate("[zorbling.virtualSeconds(), performance.now() / 1000]")
            real = clock1[1] - clock0[1]
        virtual = clock1[0] - clock0[0]
        print(f"clock   virtual {virtual:.3f} s in real {real:.3f} s: ratio {virtual / real:.4f}")
    finally:
        browser.close()


def main():
    site = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    sizes(site)
    server = cdp.Server(site)
    try:
        first_frame(server)
        screens(server, seconds)
    finally:
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
