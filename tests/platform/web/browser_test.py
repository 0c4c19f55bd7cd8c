#!/usr/bin/python3
"""The page in a real browser: headless Chromium, driven over the DevTools protocol.

Usage: browser_test.py SITE-FOLDER NATIVE-ZORBLING

On a desktop: loads the site from a test server, reads the notice through zorbling.dump(),
checks the canvas's colours at two known cells, presses a key for the title board, starts a
game (Space, N, N), holds Caps Lock and sees the score rise, holds left Shift and sees the
blaster move up; pauses by P, by the pause button and by losing focus, each holding the game's
passes still; downloads the recording and replays it with the native program, which must exit
0; a stall of the page is skipped and a hidden page pauses the game. In a fresh page whose
Gamepad API is a fake the test works, a controller alone starts a game, moves and fires, lets
go of everything when unplugged, and its recording replays natively.

On a phone (390 x 844, scale 3, touch events only): taps start a game, the direction pad moves
the blaster both ways and fires while moving (two fingers), the game runs to its end and the
initials are chosen by touch; the title board shows them, the recording replays natively, a
reload and a restart of the browser show the entry again (local storage), and junk in the
stored value gives one line and the starting table. At 1920 x 969 and 1366 x 768 the canvas
fills the largest 4:3 box, and every pixel of it is one of the sixteen colours and shows the
picture pixel under its centre (smaller screens are in page_edges_test.py). Opened from
file://, without its .wasm or with a damaged one, the page says so in one line. After one visit
the page starts with the server stopped, and a new build's service worker replaces the cached
site. Without the keyboard's focus the page asks for a click, which also starts the sound; the
Sound button turns the page's sound off for good.
"""

import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

# The colours of the canvas pixels that show one text cell (16 x 16 picture pixels), as
# "#rrggbb": the cell's inside, clear of the pixels a stretch shares with its neighbours.
CELL_COLOURS = """
(function (row, col) {
  var canvas = document.getElementById('picture'), c = canvas.getContext('2d');
  var sx = canvas.width / 640, sy = canvas.height / 400;
  var x0 = Math.ceil((col - 1) * 16 * sx) + 1, x1 = Math.floor(col * 16 * sx) - 1;
  var y0 = Math.ceil((row - 1) * 16 * sy) + 1, y1 = Math.floor(row * 16 * sy) - 1;
  var d = c.getImageData(x0, y0, x1 - x0, y1 - y0).data, seen = {};
  for (var i = 0; i < d.length; i += 4)
    seen['#' + [d[i], d[i + 1], d[i + 2]].map(function (v) {
      return (v < 16 ? '0' : '') + v.toString(16); }).join('')] = true;
  return Object.keys(seen).sort();
})(%d, %d)
"""

# Pixels of the whole canvas whose colour is none of the sixteen.
OFF_PALETTE = """
(function (palette) {
  var canvas = document.getElementById('picture'), c = canvas.getContext('2d');
  var d = c.getImageData(0, 0, canvas.width, canvas.height).data, ok = {}, off = 0;
  palette.forEach(function (p) { ok[parseInt(p.slice(1), 16)] = true; });
  for (var i = 0; i < d.length; i += 4)
    if (!ok[(d[i] << 16) | (d[i + 1] << 8) | d[i + 2]]) ++off;
  return off;
})(%s)
"""


# Canvas pixels that differ from their neighbour showing the same picture pixel: each canvas
# pixel (x, y) shows the picture pixel under its centre, ((2x + 1) * 640 / 2w, (2y + 1) * 400 /
# 2h) rounded down, so every run of pixels that maps to one picture pixel is one colour. A
# centre that falls exactly on the edge between two picture pixels may show either (the browser
# takes the first, the window the second) and is left out.
OFF_MAP = """
(function () {
  var canvas = document.getElementById('picture'), w = canvas.width, h = canvas.height;
  var d = canvas.getContext('2d').getImageData(0, 0, w, h).data, strays = 0;
  function col(x) { return Math.floor((2 * x + 1) * 640 / (2 * w)); }
  function row(y) { return Math.floor((2 * y + 1) * 400 / (2 * h)); }
  function onEdge(v, from, to) { return ((2 * v + 1) * from) % (2 * to) === 0; }
  function rgb(x, y) { var i = (y * w + x) * 4; return (d[i] << 16) | (d[i + 1] << 8) | d[i + 2]; }
  for (var y = 0; y < h; ++y)
    for (var x = 0; x < w; ++x) {
      if (x > 0 && col(x) === col(x - 1) && !onEdge(x, 640, w) && !onEdge(x - 1, 640, w) &&
          rgb(x, y) !== rgb(x - 1, y)) ++strays;
      if (y > 0 && row(y) === row(y - 1) && !onEdge(y, 400, h) && !onEdge(y - 1, 400, h) &&
          rgb(x, y) !== rgb(x, y - 1)) ++strays;
    }
  return strays;
})()
"""


PALETTE = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
           "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"]


def cell_attribute(hex_dump, row, col):
    """The attribute byte of a cell (1-based) in the text of zorbling.hex()."""
    return int(hex_dump.splitlines()[row].split()[col - 1][2:], 16)


def state(browser):
    return browser.evaluate("zorbling.state()")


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
    plug: function () {
      pad = make();
      pads[0] = pad;
      window.dispatchEvent(new Event('gamepadconnected'));
    },
    unplug: function () { pad = null; pads[0] = null; },
    button: function (n, down) {
      pad.buttons[n] = { pressed: down, touched: down, value: down ? 1 : 0 };
    },
    axes: function (x, y) { pad.axes = [x, y, 0, 0]; }
  };
})();
"""


def replays(native, script):
    """Replays a recording with the native program; asserts it ends with status 0."""
    with tempfile.NamedTemporaryFile("w", suffix=".zs", delete=False) as f:
        f.write(script)
    try:
        replay = subprocess.run([native, "--headless", "--script", f.name],
                                capture_output=True, text=True, timeout=120)
    finally:
        os.remove(f.name)
    assert replay.returncode == 0, (replay.returncode, replay.stdout[-2000:], replay.stderr)


def passes_stand_still(browser):
    """True when the game's passes do not advance over half a second."""
    before = state(browser)["passes"]
    time.sleep(0.5)
    return state(browser)["passes"] == before


def pausing(browser):
    """P, the pause button and a lost focus each pause; P, the button and a tap play on."""
    overlay = "!document.getElementById('paused').hidden"
    for how, pause, resume in (
            ("P", lambda: browser.type_char("p"), lambda: browser.type_char("p")),
            ("the pause button", lambda: browser.evaluate("document.getElementById('pause').click()"),
             lambda: browser.evaluate("document.getElementById('pause').click()")),
            ("a lost focus", lambda: browser.evaluate("window.dispatchEvent(new Event('blur'))"),
             lambda: browser.evaluate("document.getElementById('paused').dispatchEvent("
                                      "new PointerEvent('pointerup'))"))):
        pause()
        browser.wait_for("zorbling.paused() && " + overlay, timeout=5)
        assert passes_stand_still(browser), f"the game went on after {how}"
        resume()
        browser.wait_for("!zorbling.paused() && !(" + overlay + ")", timeout=5)
        assert not passes_stand_still(browser), f"the game stood still after {how} ended"
        print(f"ok  {how} pauses (\"Paused\" shown, the passes stand still) and plays on")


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
        browser.wait_for("zorbling.state().passes > 10")
        start = state(browser)
        assert start["SoundOn"] == 0 and start["ContinuousFire"] == 1, start
        print("ok  a controller's Start, B and A start a game (no sound, continuous fire)")

        # The stick right with the right trigger pulled: the blaster moves right and fires.
        before = start["BlasterPos"]
        browser.evaluate("fakePad.axes(1, 0); fakePad.button(7, true)")
        browser.wait_for(f"zorbling.state().BlasterPos >= {before + 4} && "
                         "zorbling.state().Score > 0", timeout=10)
        browser.evaluate("fakePad.axes(0, 0); fakePad.button(7, false)")
        print("ok  the stick and the right trigger move the blaster and fire")

        # Unplugged while the d-pad holds left: the blaster stops.
        browser.evaluate("fakePad.button(14, true)")
        moved = state(browser)["BlasterPos"]
        browser.wait_for(f"zorbling.state().BlasterPos <= {moved - 4}", timeout=5)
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


def phone_game(server, native):
    profile = tempfile.mkdtemp(prefix="zorbling-phone-profile-")
    browser = cdp.Browser(profile=profile)
    try:
        browser.open_page()
        browser.phone()
        browser.navigate(server.url("index.html"))
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        box = browser.evaluate("zorbling.box()")
        assert box["w"] == 390 and box["x"] == 0 and box["y"] == 0, box
        print(f"ok  a phone shows the picture across its width ({box['w']:.1f} x {box['h']:.1f})")

        # A tap on the picture is any key; Play, then No twice: a game.
        browser.tap(at=(box["w"] / 2, box["h"] / 2))
        browser.wait_for("zorbling.mode() == 'board'", timeout=10)
        browser.tap("Play")
        browser.wait_for("zorbling.mode() == 'question'", timeout=10)
        browser.tap("No")
        browser.wait_for("zorbling.dump().indexOf('Continuous Fire') >= 0", timeout=10)
        browser.tap("No")
        browser.wait_for("zorbling.mode() == 'game'", timeout=10)
        print("ok  taps on the picture, Play and No start a game")

        # The thumb on the pad's right, then slid to its left while a second finger fires.
        x, y, w, _ = browser.centre("Direction pad")
        fire = browser.centre("Fire")[:2]
        start = state(browser)["BlasterPos"]
        browser.touch("touchStart", [(1, x + w * 0.4, y)])
        browser.wait_for(f"zorbling.state().BlasterPos >= {start + 6}", timeout=5)
        right = state(browser)["BlasterPos"]
        browser.touch("touchMove", [(1, x - w * 0.4, y)])
        browser.touch("touchStart", [(1, x - w * 0.4, y), (2, fire[0], fire[1])])
        browser.wait_for(f"zorbling.state().BlasterPos <= {right - 6} && "
                         "zorbling.state().Score > 0", timeout=10)
        browser.touch("touchMove", [(1, x - w * 0.4, y)])
        browser.touch("touchEnd", [])
        print(f"ok  the pad moves the blaster right and left, and fires while moving "
              f"(score {state(browser)['Score']})")

        # Left alone, the crawler takes the blasters; the initials are chosen by touch.
        browser.wait_for("zorbling.mode() == 'initials'", timeout=240, interval=0.5)
        for label in ("Letter up", "Letter up", "Next place", "Letter up", "Done"):
            browser.tap(label)
        board = browser.wait_for("zorbling.mode() == 'board' && zorbling.dump()", timeout=10)
        score = "%07d" % state(browser)["Score"]
        assert f"BA  {score}" in board, board
        print(f"ok  the initials chosen by touch are on the title board (BA, {score})")

        replays(native, browser.evaluate("zorbling.recording()"))
        print("ok  the touch game's recording replays natively with status 0")

        browser.send("Page.reload")
        board = browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0 && zorbling.dump()")
        browser.tap(at=(box["w"] / 2, box["h"] / 2))
        browser.wait_for(f"zorbling.dump().indexOf('BA  {score}') >= 0", timeout=10)
        print("ok  after a reload the title board shows the entry (local storage)")

        # The browser closed and started again on the same profile.
        browser.close()
        browser = cdp.Browser(profile=profile)
        browser.open_page()
        browser.phone()
        browser.navigate(server.url("index.html"))
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        browser.tap(at=(box["w"] / 2, box["h"] / 2))
        browser.wait_for(f"zorbling.dump().indexOf('BA  {score}') >= 0", timeout=10)
        print("ok  after the browser is restarted the title board shows the entry")

        junk = "zorbling high scores 1\n 99 junk\n"
        browser.evaluate(f"localStorage.setItem('zorbling.high-scores', {json.dumps(junk)})")
        browser.send("Page.reload")
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        # The table is read once the notice has had its key.
        browser.tap(at=(box["w"] / 2, box["h"] / 2))
        line = browser.wait_for("!document.getElementById('message').hidden && "
                                "document.getElementById('message').textContent")
        assert "could not be read" in line, line
        assert browser.evaluate("localStorage.getItem('zorbling.high-scores.bad')") == junk
        board = browser.wait_for("zorbling.mode() == 'board' && "
                                 "zorbling.dump().split(' 0000000').length == 11 && "
                                 "zorbling.dump()", timeout=10)
        print(f"ok  junk in the stored table: \"{line}\", and the starting table")
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)


def sizes(server):
    for width, height in ((1920, 969), (1366, 768)):
        browser = cdp.Browser()
        try:
            browser.open_page()
            browser.window_size(width, height)
            browser.navigate(server.url("index.html"))
            browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
            time.sleep(0.3)
            bar = browser.evaluate("document.getElementById('bar').offsetHeight")
            room = height - bar
            want = (width, width * 3 // 4) if width * 3 // 4 <= room else (room * 4 // 3, room)
            got = browser.evaluate("[document.getElementById('picture').width,"
                                   " document.getElementById('picture').height]")
            assert tuple(got) == want, (got, want)
            off = browser.evaluate(OFF_PALETTE % PALETTE.__repr__().replace("'", '"'))
            assert off == 0, f"{off} pixels are none of the sixteen colours"
            strays = browser.evaluate(OFF_MAP)
            assert strays == 0, f"{strays} pixels differ from the picture pixel under their centre"
            print(f"ok  at {width} x {height} the canvas fills the 4:3 box {got[0]} x {got[1]}, "
                  "every pixel one of the sixteen colours and the picture pixel under its centre")
        finally:
            browser.close()


def failures(site, server):
    """Opened from a file, without the .wasm, or with a damaged one: one line each."""
    broken = tempfile.mkdtemp(prefix="zorbling-broken-site-")
    try:
        for name in ("index.html", "zorbling.js"):
            shutil.copy(os.path.join(site, name), broken)
        cases = [("file://" + os.path.join(os.path.abspath(site), "index.html"), "./web"),
                 (None, "zorbling.wasm is missing"), (None, "zorbling.wasm is damaged")]
        for url, words in cases:
            if words.endswith("damaged"):
                with open(os.path.join(broken, "zorbling.wasm"), "wb") as f:
                    f.write(b"\0asm\1\0\0\0 this is no program")
            served = cdp.Server(broken) if url is None else None
            browser = cdp.Browser()
            try:
                browser.open_page()
                browser.navigate(url or served.url("index.html"))
                line = browser.wait_for("!document.getElementById('message').hidden && "
                                        "document.getElementById('message').textContent")
                assert words in line, line
                body = browser.evaluate("document.body.innerText")
                assert "Aborted" not in body and "RuntimeError" not in body, body
                print(f"ok  {'file://' if url else words.split()[-1]}: the page says \"{line}\"")
            finally:
                browser.close()
                if served:
                    served.close()
    finally:
        shutil.rmtree(broken)


def start_and_sound(server):
    """Without the keyboard's focus the page says to click; the click unlocks sound. The Sound
    button turns the page's sound off, and a reload keeps it off."""
    browser = cdp.Browser()
    try:
        browser.open_page()
        browser.send("Emulation.setFocusEmulationEnabled", {"enabled": False})
        browser.navigate(server.url("index.html"))
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        # Another tab takes the focus.
        browser.send("Target.createTarget", {"url": "about:blank"}, session=False)
        line = browser.wait_for("!document.getElementById('start').hidden && "
                                "document.getElementById('start').innerText", timeout=5)
        assert "Click or tap to play" in line, line
        x, y = browser.centre("Start")[:2]
        for kind in ("mousePressed", "mouseReleased"):
            browser.send("Input.dispatchMouseEvent",
                         {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})
        browser.wait_for("document.getElementById('start').hidden", timeout=5)
        assert browser.evaluate("zorbling.audioState()") != "none"
        print("ok  without the focus \"Click or tap to play\" shows; a click takes it away and "
              "starts the sound")
        browser.evaluate("document.getElementById('sound').click()")
        assert browser.evaluate("document.getElementById('sound').getAttribute('aria-pressed')") \
            == "false"
        browser.send("Page.reload")
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        assert browser.evaluate("document.getElementById('sound').textContent") == "Sound off"
        print("ok  the Sound button turns the page's sound off, and it stays off after a reload")
    finally:
        browser.close()


def offline(site):
    """After one visit the page starts with the server stopped; a new build replaces the cache.
    No load asks for a file the site does not have."""
    copy = tempfile.mkdtemp(prefix="zorbling-offline-site-")
    shutil.rmtree(copy)
    shutil.copytree(site, copy)
    server = cdp.Server(copy)
    browser = cdp.Browser()
    try:
        browser.open_page()
        browser.send("Network.enable")
        browser.navigate(server.url("index.html"))
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        browser.wait_for("navigator.serviceWorker.ready.then(function (r) {"
                         " return r.active && r.active.state === 'activated'; })", timeout=15)
        time.sleep(0.5)
        missing = [e["params"]["response"]["url"] for e in browser.events
                   if e.get("method") == "Network.responseReceived"
                   and e["params"]["response"]["status"] >= 400]
        assert not missing, missing
        first = browser.evaluate("caches.keys()")
        assert len(first) == 1 and first[0].startswith("zorbling-"), first
        build, scope = first[0].split(" ")  # the build's name, then the site's folder
        print(f"ok  the first visit fetches no missing file and keeps the site in {first[0]}")

        # A new build: another cache name in the worker. The page the old worker serves
        # brings the new one, which replaces the old cache.
        worker = os.path.join(copy, "sw.js")
        with open(worker) as f:
            text = f.read()
        with open(worker, "w") as f:
            f.write(text.replace(build, build + "-next"))
        browser.send("Page.reload")
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        browser.wait_for(f"caches.keys().then(function (k) {{ return k.length === 1 &&"
                         f" k[0] === '{build}-next {scope}'; }})", timeout=15)
        print("ok  a new build's worker replaces the cached site")

        server.close()
        server = None
        browser.send("Page.reload")
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0", timeout=15)
        browser.type_char("x")
        browser.wait_for("zorbling.mode() == 'board'", timeout=10)
        print("ok  with the server stopped, the page starts and plays from the worker's cache")
    finally:
        browser.close()
        if server:
            server.close()
        shutil.rmtree(copy)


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
        browser.wait_for("zorbling.state().passes > 10")
        start = state(browser)
        assert start["Score"] == 0 and start["BlastersLeft"] == 3, start
        print("ok  Space N N starts a game")

        # Caps Lock held (with the auto-repeats a keyboard sends): the blaster fires, blocks
        # are hit and the score rises.
        browser.key("rawKeyDown", "CapsLock", "CapsLock", 20)
        for _ in range(5):
            time.sleep(0.1)
            browser.key("rawKeyDown", "CapsLock", "CapsLock", 20, repeat=True)
        browser.wait_for("zorbling.state().Score > 0", timeout=10)
        browser.key("keyUp", "CapsLock", "CapsLock", 20)
        print("ok  Caps Lock held: the score rises to", state(browser)["Score"])

        # Left Shift held: the blaster moves up (a row is 80 bytes of the page).
        before = state(browser)["BlasterPos"]
        browser.key("rawKeyDown", "ShiftLeft", "Shift", 16, location=1, modifiers=8)
        browser.wait_for(f"zorbling.state().BlasterPos <= {before - 80}", timeout=5)
        browser.key("keyUp", "ShiftLeft", "Shift", 16, location=1)
        after = state(browser)["BlasterPos"]
        print(f"ok  left Shift held: the blaster moves up ({before} -> {after})")

        pausing(browser)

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

        # A page hidden (another tab shown) pauses the game: the clock stands still.
        browser.evaluate("Object.defineProperty(document, 'hidden', {value: true,"
                         " configurable: true});"
                         " document.dispatchEvent(new Event('visibilitychange'))")
        browser.wait_for("zorbling.paused()", timeout=5)
        v0 = browser.evaluate("zorbling.virtualSeconds()")
        time.sleep(1.0)
        v1 = browser.evaluate("zorbling.virtualSeconds()")
        assert v1 - v0 < 0.05, (v0, v1)
        print("ok  a hidden page pauses the game")
    finally:
        browser.close()
    try:
        controller_game(server, native)
        phone_game(server, native)
        sizes(server)
        failures(site, server)
        start_and_sound(server)
        offline(site)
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
