#!/usr/bin/python3
"""The page in a real browser: headless Chromium, driven over the DevTools protocol.

Usage: browser_test.py SITE-FOLDER NATIVE-ZORBLING

Loads the site from a test server, reads the notice through zorbling.dump(), checks the
canvas's colours at two known cells, presses a key for the title board, starts a game (Space,
N, N), holds Caps Lock and sees the score rise, holds left Shift and sees the blaster move up,
then downloads the recording and replays it with the native program, which must exit 0;
a stall of the page is skipped and a hidden page pauses the game. Then, in a fresh page whose
Gamepad API is a fake the test works, a controller alone starts a game, moves and fires, lets go
of everything when unplugged, and its recording replays natively.
"""

import glob
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

# The colours of the cells of one text cell (16 x 16 pixels) of the canvas, as "#rrggbb".
CELL_COLOURS = """
(function (row, col) {
  var c = document.getElementById('picture').getContext('2d');
  var d = c.getImageData((col - 1) * 16, (row - 1) * 16, 16, 16).data, seen = {};
  for (var i = 0; i < d.length; i += 4)
    seen['#' + [d[i], d[i + 1], d[i + 2]].map(function (v) {
      return (v < 16 ? '0' : '') + v.toString(16); }).join('')] = true;
  return Object.keys(seen).sort();
})(%d, %d)
"""


PALETTE = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
           "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"]


def cell_attribute(hex_dump, row, col):
    """The attribute byte of a cell (1-based) in the text of zorbling.hex()."""
    return int(hex_dump.splitlines()[row].split()[col - 1][2:], 16)


def state(browser):
    return json.loads(browser.evaluate("zorbling.state()"))


# The page's Gamepad API stood in for: one controller in the standard layout, connected once
# the test plugs it in, whose buttons and axes the test sets through window.fakePad.
FAKE_GAMEPADS = """
(function () {
  var pad = null, pads = [null, null, null, null];
  function make() {
    var buttons = [];
    for (var i = 0; i < 17; ++i) buttons.push({ pressed: false, touched: false, value: 0 });
    return { id: 'fake pad', index: 0, connected: true, mapping: 'standard',
             timestamp: 0, buttons: buttons, axes: [0, 0, 0, 0] };
  }
  Object.defineProperty(Navigator.prototype, 'getGamepads', {
    configurable: true, value: function () { return pads; } });
  window.fakePad = {
    plug: function () { pad = make(); pads[0] = pad; },
    unplug: function () { pad = null; pads[0] = null; },
    button: function (n, down) {
      pad.buttons[n] = { pressed: down, touched: down, value: down ? 1 : 0 };
    },
    axes: function (x, y) { pad.axes = [x, y, 0, 0]; }
  };
})();
"""


def tap(browser, button):
    """Presses a button of the fake controller for a few display frames, then lets go."""
    browser.evaluate(f"fakePad.button({button}, true)")
    time.sleep(0.15)
    browser.evaluate(f"fakePad.button({button}, false)")
    time.sleep(0.15)


def controller_game(server, native):
    browser = cdp.Browser()
    try:
        browser.open_page()
        browser.send("Page.addScriptToEvaluateOnNewDocument", {"source": FAKE_GAMEPADS})
        browser.navigate(server.url("index.html"))
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        browser.evaluate("fakePad.plug()")
        tap(browser, 9)  # Start: any key leads on from the notice
        browser.wait_for("zorbling.dump().indexOf('HI SCORES') >= 0")
        time.sleep(0.3)
        tap(browser, 9)  # Start on the title board: the options
        browser.wait_for("zorbling.dump().indexOf('Sound (Y/N)?') >= 0")
        tap(browser, 1)  # B (east): N
        browser.wait_for("zorbling.dump().indexOf('Continuous Fire') >= 0")
        tap(browser, 0)  # A (south): Y
        browser.wait_for("JSON.parse(zorbling.state()).passes > 10")
        start = state(browser)
        assert start["SoundOn"] == 0 and start["ContinuousFire"] == 1, start
        print("ok  a controller's Start, B and A start a game (no sound, continuous fire)")

        # The stick right with the right trigger pulled: the blaster moves right and fires.
        before = start["BlasterPos"]
        browser.evaluate("fakePad.axes(1, 0); fakePad.button(7, true)")
        browser.wait_for(f"JSON.parse(zorbling.state()).BlasterPos >= {before + 4} && "
                         "JSON.parse(zorbling.state()).Score > 0", timeout=10)
        browser.evaluate("fakePad.axes(0, 0); fakePad.button(7, false)")
        print("ok  the stick and the right trigger move the blaster and fire")

        # Unplugged while the d-pad holds left: the blaster stops.
        browser.evaluate("fakePad.button(14, true)")
        moved = state(browser)["BlasterPos"]
        browser.wait_for(f"JSON.parse(zorbling.state()).BlasterPos <= {moved - 4}", timeout=5)
        browser.evaluate("fakePad.unplug()")
        time.sleep(0.2)
        stopped = state(browser)["BlasterPos"]
        time.sleep(0.5)
        assert state(browser)["BlasterPos"] == stopped, "the blaster moved on after the unplug"
        print("ok  unplugging the controller lets go of what it held")

        script = browser.evaluate("zorbling.recording()")
        assert "hold scrolllock capslock" in script and "expect hex" in script, script
        with tempfile.NamedTemporaryFile("w", suffix=".zs", delete=False) as f:
            f.write(script)
        try:
            replay = subprocess.run([native, "--headless", "--script", f.name],
                                    capture_output=True, text=True, timeout=60)
        finally:
            os.remove(f.name)
        assert replay.returncode == 0, (replay.returncode, replay.stdout, replay.stderr)
        print("ok  the controller's recording replays natively with status 0")
    finally:
        browser.close()


def main():
    site, native = sys.argv[1], sys.argv[2]
    if not os.access(native, os.X_OK):
        print(f"no native program at {native} (build the default preset first)")
        return 1
    downloads = tempfile.mkdtemp(prefix="zorbling-downloads-")
    server = cdp.Server(site)
    browser = cdp.Browser()
    try:
        browser.open_page()
        browser.send("Browser.setDownloadBehavior",
                     {"behavior": "allow", "downloadPath": downloads}, session=False)
        browser.navigate(server.url("index.html"))

        # The notice screen, as text and on the canvas: the letters of the title and of the
        # story's first line, in the colours their attribute bytes name (these change with the
        # time of day), on black.
        notice = browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0 && zorbling.dump()")
        assert notice.startswith("screen passes=0 polls="), notice
        assert "Shoot the zorb crawler" in notice, notice
        browser.wait_for("zorbling.firstFrame() !== null")
        time.sleep(0.2)  # a frame drawn since
        page = browser.evaluate("zorbling.hex()")
        for row, col in ((3, 7), (7, 7)):
            attr = cell_attribute(page, row, col)
            expected = sorted({PALETTE[attr & 15], PALETTE[(attr >> 4) & 7]})
            colours = browser.evaluate(CELL_COLOURS % (row, col))
            assert colours == expected, (row, col, hex(attr), colours, expected)
        print("ok  the notice screen, as text and on the canvas")

        # Any key: the title board.
        browser.type_char("x")
        browser.wait_for("zorbling.dump().indexOf('HI SCORES') >= 0")
        print("ok  a key shows the title board")

        # Space, then no sound and no continuous fire: a game.
        browser.type_char(" ")
        time.sleep(0.3)
        browser.type_char("n")
        time.sleep(0.3)
        browser.type_char("n")
        browser.wait_for("JSON.parse(zorbling.state()).passes > 10")
        start = state(browser)
        assert start["Score"] == 0 and start["BlastersLeft"] == 3, start
        print("ok  Space N N starts a game")

        # Caps Lock held (with the auto-repeats a keyboard sends): the blaster fires, blocks
        # are hit and the score rises.
        browser.key("rawKeyDown", "CapsLock", "CapsLock", 20)
        for _ in range(5):
            time.sleep(0.1)
            browser.key("rawKeyDown", "CapsLock", "CapsLock", 20, repeat=True)
        browser.wait_for("JSON.parse(zorbling.state()).Score > 0", timeout=10)
        browser.key("keyUp", "CapsLock", "CapsLock", 20)
        print("ok  Caps Lock held: the score rises to", state(browser)["Score"])

        # Left Shift held: the blaster moves up (a row is 80 bytes of the page).
        before = state(browser)["BlasterPos"]
        browser.key("rawKeyDown", "ShiftLeft", "Shift", 16, location=1, modifiers=8)
        browser.wait_for(f"JSON.parse(zorbling.state()).BlasterPos <= {before - 80}", timeout=5)
        browser.key("keyUp", "ShiftLeft", "Shift", 16, location=1)
        after = state(browser)["BlasterPos"]
        print(f"ok  left Shift held: the blaster moves up ({before} -> {after})")

        # The download link saves the run so far; the native program replays it exactly.
        browser.evaluate("document.getElementById('download').click()")
        deadline = time.monotonic() + 10
        saved = []
        while not saved and time.monotonic() < deadline:
            saved = [p for p in glob.glob(os.path.join(downloads, "zorbling-*.zs"))]
            time.sleep(0.1)
        assert saved, "no recording was downloaded"
        with open(saved[0]) as f:
            script = f.read()
        assert "hold capslock" in script and "expect hex" in script, script
        replay = subprocess.run([native, "--headless", "--script", saved[0]],
                                capture_output=True, text=True, timeout=60)
        assert replay.returncode == 0, (replay.returncode, replay.stdout, replay.stderr)
        print("ok  the downloaded recording replays natively with status 0")

        # A stall of the page (a second of busy script) is skipped, not raced through: over
        # the stall and the second after it the game advances about one second, not two.
        v0 = browser.evaluate("zorbling.virtualSeconds()")
        browser.evaluate("(function () { var t = performance.now();"
                         " while (performance.now() - t < 1000) {} })()")
        time.sleep(1.0)
        advanced = browser.evaluate("zorbling.virtualSeconds()") - v0
        assert 0.9 < advanced < 1.5, advanced
        print(f"ok  a one-second stall is skipped ({advanced:.2f} s of play in 2 s)")

        # A hidden page gets no frames, and the game waits.
        browser.send("Page.setWebLifecycleState", {"state": "frozen"})
        browser.send("Page.setWebLifecycleState", {"state": "active"})
        assert browser.evaluate("document.hidden"), "the page did not become hidden"
        v0 = browser.evaluate("zorbling.virtualSeconds()")
        time.sleep(1.0)
        v1 = browser.evaluate("zorbling.virtualSeconds()")
        assert v1 - v0 < 0.05, (v0, v1)
        print("ok  a hidden page pauses the game")
    finally:
        browser.close()
    try:
        controller_game(server, native)
        # A browser without WebAssembly, one whose canvas gives no drawing context, and one
        # without audio (found at the first key): one visible line each, never a blank page.
        for prepare, words in (
                ("delete window.WebAssembly;", "cannot run WebAssembly"),
                ("HTMLCanvasElement.prototype.getContext = function () { return null; };",
                 "no canvas"),
                ("delete window.AudioContext; delete window.webkitAudioContext;", "No sound")):
            browser = cdp.Browser()
            try:
                browser.open_page()
                browser.send("Page.addScriptToEvaluateOnNewDocument", {"source": prepare})
                browser.navigate(server.url("index.html"))
                if words == "No sound":
                    browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
                    browser.type_char("x")
                    browser.wait_for("zorbling.dump().indexOf('HI SCORES') >= 0")
                line = browser.wait_for("!document.getElementById('message').hidden && "
                                        "document.getElementById('message').textContent")
                assert words in line, line
                print(f"ok  {words}: the page says \"{line}\"")
            finally:
                browser.close()
        return 0
    finally:
        server.close()
        for path in glob.glob(os.path.join(downloads, "*")):
            os.remove(path)
        os.rmdir(downloads)


if __name__ == "__main__":
    sys.exit(main())
