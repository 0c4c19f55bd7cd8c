#!/usr/bin/python3
"""Watching recordings in the page, and sending games to a board, in headless Chromium.

Usage: watch_test.py SITE-FOLDER NATIVE-ZORBLING

A game played in the page gives a recording. zorbling.watch() on it says it played as
recorded, with the score and passes of its own expect line; a recording changed or broken says
where it first differs, in the same line and words as the native program. zorbling.seek() to a
pass, back and on, while paused, gives the state a native headless run of the recording cut at
that pass prints, and so does a step; the speed runs the clock faster. The watching bar works
by clicks, keys and touches; a file is opened by its button and by dropping it on the page;
index.html#watch=URL watches a recording of the same site and refuses another site's.

A tiny stand-in for a board serves the site and /api: after a game played to its end on it,
"Send to the board" posts the recording (which replays natively), and the page shows the
board's answer for 201, 200 and 422, and when the board cannot be reached. A page on a plain
host sends to a board whose address was set on the page.
"""

import hashlib
import http.server
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402


def run_native(native, script, *args):
    with tempfile.NamedTemporaryFile("w", suffix=".zs", delete=False) as f:
        f.write(script)
    try:
        return subprocess.run([native, "--headless", *args, f.name], capture_output=True,
                              text=True, timeout=120)
    finally:
        os.remove(f.name)


def native_verdict(native, script):
    """(ok, line, message) of a native replay of script."""
    run = run_native(native, script, "--replay")
    if run.returncode == 0:
        return True, 0, ""
    m = re.match(r"zorbling: script line (\d+): (.*)", run.stderr.splitlines()[0])
    assert m, run.stderr
    return False, int(m[1]), m[2]


def cut(recording, at):
    """The recording's lines up to the start of pass at, where a watch seeking there stops
    (the lines carried out at that step included), then a state line."""
    lines, out, passes = recording.splitlines(), [], 0
    for i, line in enumerate(lines):
        m = re.fullmatch(r"wait (\d+) passes", line)
        if m and passes + int(m[1]) >= at:
            out.append(f"wait {at - passes} passes")
            if passes + int(m[1]) == at:
                for rest in lines[i + 1:]:
                    if rest.startswith("wait") or rest.startswith("expect"):
                        break
                    out.append(rest)
            break
        if m:
            passes += int(m[1])
        out.append(line)
    return "\n".join(out + ["state", ""])


def native_state_at(native, recording, at):
    run = run_native(native, cut(recording, at), "--script")
    assert run.returncode == 0, (run.returncode, run.stderr)
    states = [l for l in run.stdout.splitlines() if l.startswith("state ")]
    return json.loads(states[-1][len("state "):])


def expected_end(recording):
    """The passes and the score of the recording's closing expect line."""
    line = [l for l in recording.splitlines() if l.startswith("expect state ")][-1]
    state = json.loads(line[len("expect state "):])
    return state["passes"], state["Score"]


def key(browser, code, key_name, vk, text=None):
    browser.key("rawKeyDown" if text is None else "keyDown", code, key_name, vk, text=text)
    browser.key("keyUp", code, key_name, vk)


def watching(browser):
    return browser.evaluate("zorbling.watching()")


def held_at(browser, at, timeout=20):
    """Waits until the watch is paused at pass at (and stays there)."""
    browser.wait_for(f"zorbling.watching() && zorbling.watching().paused &&"
                     f" zorbling.watching().pass == {at}", timeout=timeout)
    time.sleep(0.2)
    assert watching(browser)["pass"] == at, watching(browser)


def play_recording(server):
    """A short game in the page, with fire and moves, as the page records it."""
    browser = cdp.Browser()
    try:
        browser.open_page()
        browser.navigate(server.url("index.html"))
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        browser.type_char("x")
        browser.wait_for("zorbling.mode() == 'board'", timeout=10)
        for ch in " nn":
            browser.type_char(ch)
            time.sleep(0.3)
        browser.wait_for("zorbling.mode() == 'game'", timeout=10)
        browser.key("rawKeyDown", "CapsLock", "CapsLock", 20)
        for code, name, vk in (("ArrowLeft", "ArrowLeft", 37), ("ArrowUp", "ArrowUp", 38),
                               ("ArrowRight", "ArrowRight", 39)):
            browser.key("rawKeyDown", code, name, vk)
            time.sleep(1.5)
            browser.key("keyUp", code, name, vk)
        browser.key("keyUp", "CapsLock", "CapsLock", 20)
        time.sleep(3)
        return browser.evaluate("zorbling.recording()")
    finally:
        browser.close()


def verdicts(server, native, recording):
    """The outcome of a watch is the native program's, for a good, a changed and a broken
    recording."""
    passes, score = expected_end(recording)
    # The longest hold of a key made shorter: the game goes another way.
    holds = re.findall(r"^wait (\d+) passes\n(release \w+)$", recording, re.M)
    assert holds, recording
    n, release = max(holds, key=lambda h: int(h[0]))
    changed = recording.replace(f"wait {n} passes\n{release}\n",
                                f"wait {int(n) // 2} passes\n{release}\n", 1)
    broken = recording.replace("wait ", "wait banana ", 1)
    browser = cdp.Browser()
    try:
        browser.open_page()
        browser.navigate(server.url("index.html"))
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        for what, script, speed in (("as recorded", recording, 16), ("changed", changed, 16),
                                    ("broken", broken, 1)):
            got = browser.evaluate(f"zorbling.watch({json.dumps(script)}, {speed})",
                                   timeout=120)
            ok, line, message = native_verdict(native, script)
            if ok:
                assert got == {"ok": True, "score": score, "passes": passes}, got
            else:
                assert got["ok"] is False and got["line"] == line and \
                    got["message"] == message, (what, got, line, message)
            verdict = browser.evaluate("zorbling.watching().verdict")
            want = "Played as recorded" if ok else (f"Differs at line {line}" if what ==
                                                    "changed" else f"line {line}")
            assert want in verdict, (what, verdict)
            print(f"ok  a recording {what}: {json.dumps(got)[:90]}; the bar says "
                  f"\"{verdict[:60]}\"")
    finally:
        browser.close()


def seeking(server, native, recording):
    """Seeks back and on, while paused, stop where a native run cut there stops; a step is one
    pass; seeking while playing plays on; the speed runs the clock faster."""
    passes, _ = expected_end(recording)
    browser = cdp.Browser()
    try:
        browser.open_page()
        browser.navigate(server.url("index.html"))
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        browser.evaluate(f"window.watched = zorbling.watch({json.dumps(recording)}, 1); 0")
        browser.wait_for("zorbling.watching().passes > 0", timeout=30)
        assert watching(browser)["passes"] == passes

        # The clock at 1x, then at 8x.
        browser.wait_for("zorbling.watching().pass > 0", timeout=30)
        rates = []
        for speed, seconds in ((1, 1.0), (8, 0.5)):
            browser.evaluate(f"zorbling.speed({speed})")
            time.sleep(0.1)
            v0, t0 = browser.evaluate("zorbling.virtualSeconds()"), time.monotonic()
            time.sleep(seconds)
            v1, t1 = browser.evaluate("zorbling.virtualSeconds()"), time.monotonic()
            rates.append((v1 - v0) / (t1 - t0))
        assert 0.6 < rates[0] < 1.4 and 4 < rates[1] < 11, rates
        print(f"ok  at 1x the recording runs {rates[0]:.2f} s of game a second, at 8x "
              f"{rates[1]:.2f}")
        browser.evaluate("zorbling.speed(1)")

        browser.evaluate("zorbling.pause()")
        browser.wait_for("zorbling.watching().paused", timeout=5)
        for at in (passes // 2, passes // 5, passes - 3, passes // 3):
            browser.evaluate(f"zorbling.seek({at})")
            held_at(browser, at)
            state = browser.evaluate("zorbling.state()")
            want = native_state_at(native, recording, at)
            assert state == want, (at, state, want)
            print(f"ok  seek({at}) while paused: the state is a native run's cut at pass {at}")
        browser.evaluate("zorbling.step()")
        held_at(browser, passes // 3 + 1)
        assert browser.evaluate("zorbling.state()") == \
            native_state_at(native, recording, passes // 3 + 1)
        print("ok  a step from the pause is one pass, with the native run's state")

        browser.evaluate("zorbling.pause(false)")
        browser.evaluate(f"zorbling.seek({passes // 4})")
        browser.wait_for(f"zorbling.watching().pass > {passes // 4 + 20} &&"
                         " !zorbling.watching().paused", timeout=20)
        print("ok  a seek while playing plays on from there")
        browser.evaluate("zorbling.speed(16)")
        got = browser.evaluate("window.watched", timeout=60)
        assert got["ok"] is True, got
    finally:
        browser.close()


def bar(server, recording):
    """The bar by clicks and keys; files by the button and by dropping them."""
    passes, _ = expected_end(recording)
    folder = tempfile.mkdtemp(prefix="zorbling-watch-")
    path = os.path.join(folder, "game.zs")
    with open(path, "w") as f:
        f.write(recording)
    browser = cdp.Browser()
    try:
        browser.open_page()
        browser.navigate(server.url("index.html"))
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        assert browser.evaluate("document.getElementById('watchbar').hidden")

        # The button opens a file chooser; the file chosen is watched.
        browser.send("Page.setInterceptFileChooserDialog", {"enabled": True})
        browser.send("Runtime.evaluate", {"expression": "document.getElementById('open').click()",
                                          "userGesture": True})
        deadline = time.monotonic() + 5
        while not any(e.get("method") == "Page.fileChooserOpened" for e in browser.events):
            assert time.monotonic() < deadline, "no file chooser opened"
            browser.evaluate("1")
        node = browser.send("DOM.querySelector", {
            "nodeId": browser.send("DOM.getDocument")["root"]["nodeId"], "selector": "#file"})
        browser.send("DOM.setFileInputFiles", {"files": [path], "nodeId": node["nodeId"]})
        browser.wait_for(f"zorbling.watching() && zorbling.watching().passes == {passes}",
                         timeout=30)
        assert not browser.evaluate("document.getElementById('watchbar').hidden")
        print("ok  \"Watch a recording\" opens a file chooser, and the file chosen is watched")

        def click(selector):
            browser.evaluate(f"document.querySelector({json.dumps(selector)}).click()")

        click("#w-play")
        browser.wait_for("zorbling.watching().paused && "
                         "document.getElementById('w-play').textContent == 'Play'", timeout=5)
        click("[data-speed='4']")
        assert watching(browser)["speed"] == 4
        assert browser.evaluate("document.querySelector(\"[data-speed='4']\")"
                                ".getAttribute('aria-pressed')") == "true"
        browser.evaluate(f"(function () {{ var s = document.getElementById('w-slider');"
                         f" s.value = {passes // 2}; s.dispatchEvent(new Event('change')); }})()")
        held_at(browser, passes // 2)
        label = "document.getElementById('w-where').textContent"
        where = browser.wait_for(f"{label}.indexOf('Pass {passes // 2} of {passes},') == 0 &&"
                                 f" {label}", timeout=5)
        click("#w-step")
        held_at(browser, passes // 2 + 1)
        click("#w-play")
        browser.wait_for(f"zorbling.watching().pass > {passes // 2 + 5}", timeout=10)
        print(f"ok  by clicks: pause, 4x, the slider to pass {passes // 2} (\"{where}\"), a "
              "step and play")

        # The same by keys.
        key(browser, "Space", " ", 32, text=" ")
        browser.wait_for("zorbling.watching().paused", timeout=5)
        at = watching(browser)["pass"]
        key(browser, "Period", ".", 190, text=".")
        held_at(browser, at + 1)
        key(browser, "Equal", "+", 187, text="+")
        assert watching(browser)["speed"] == 8
        key(browser, "Minus", "-", 189, text="-")
        key(browser, "Minus", "-", 189, text="-")
        assert watching(browser)["speed"] == 2
        key(browser, "Home", "Home", 36)
        held_at(browser, 0)
        # The arrows jump ten seconds of the game's clock (or to the end, or the start).
        key(browser, "ArrowRight", "ArrowRight", 39)
        browser.wait_for("zorbling.watching().ended || (zorbling.watching().paused &&"
                         " zorbling.virtualSeconds() >= 10)", timeout=20)
        assert watching(browser)["pass"] > 0
        key(browser, "ArrowLeft", "ArrowLeft", 37)
        held_at(browser, 0)
        key(browser, "End", "End", 35)
        browser.wait_for("zorbling.watching().ended", timeout=20)
        assert watching(browser)["verdict"] == "Played as recorded"
        key(browser, "Space", " ", 32, text=" ")  # plays again from the start
        browser.wait_for("!zorbling.watching().ended && zorbling.watching().pass < 50",
                         timeout=10)
        key(browser, "Escape", "Escape", 27)
        browser.wait_for("zorbling.watching() === null && zorbling.mode() == 'notice'",
                         timeout=10)
        assert browser.evaluate("document.getElementById('watchbar').hidden")
        print("ok  by keys: Space, a step by '.', + and -, Home, the arrows, End (\"Played as "
              "recorded\"), Space again from the start, and Escape back to the game")

        # A recording dropped on the page.
        browser.evaluate(
            "(function (text) { var d = new DataTransfer();"
            " d.items.add(new File([text], 'dropped.zs', {type: 'text/plain'}));"
            " document.getElementById('picture').dispatchEvent(new DragEvent('drop',"
            " {dataTransfer: d, bubbles: true, cancelable: true})); })(%s)" % json.dumps(recording))
        browser.wait_for(f"zorbling.watching() && zorbling.watching().passes == {passes}",
                         timeout=30)
        print("ok  a recording dropped on the page is watched")
    finally:
        browser.close()
        shutil.rmtree(folder)


def touch(server, recording):
    """On a phone the bar works by touch, and every control of it is 44 CSS px across."""
    browser = cdp.Browser()
    try:
        browser.open_page()
        browser.phone()
        browser.navigate(server.url("index.html"))
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        browser.evaluate(f"zorbling.watch({json.dumps(recording)}, 1); 0")
        browser.wait_for("zorbling.watching().passes > 0", timeout=30)
        small = browser.evaluate(
            "(function () { var out = []; document.querySelectorAll('#watchbar button,"
            " #watchbar input').forEach(function (el) { var r = el.getBoundingClientRect();"
            " if (r.width < 44 || r.height < 44 || r.right > innerWidth || r.bottom >"
            " innerHeight) out.push([el.id || el.textContent, r.width, r.height]); });"
            " return out; })()")
        assert not small, small
        browser.tap("Pause")
        browser.wait_for("zorbling.watching().paused", timeout=5)
        at = watching(browser)["pass"] + 200  # in the game, where a step is a pass
        browser.evaluate(f"zorbling.seek({at})")
        held_at(browser, at)
        browser.tap("Step one pass")
        held_at(browser, at + 1)
        box = browser.evaluate("zorbling.box()")
        browser.tap(at=(box["x"] + box["w"] / 2, box["y"] + box["h"] / 2))
        browser.wait_for(f"!zorbling.watching().paused && zorbling.watching().pass > {at + 5}",
                         timeout=10)
        print("ok  on a phone the bar's controls are 44 px or more; taps pause, step, and a tap "
              "on the picture plays on")
    finally:
        browser.close()


def by_address(site, recording):
    """index.html#watch=URL watches a recording of the same site; another site's is refused."""
    folder = tempfile.mkdtemp(prefix="zorbling-site-")
    shutil.rmtree(folder)
    shutil.copytree(site, folder)
    os.mkdir(os.path.join(folder, "games"))
    with open(os.path.join(folder, "games", "7.zs"), "w") as f:
        f.write(recording)
    server = cdp.Server(folder)
    try:
        for address, words in (
                ("games%2F7.zs", None),
                (f"http://localhost:{server.port}/games/7.zs", "Only a recording from this site"),
                ("games/missing.zs", "answered 404")):
            browser = cdp.Browser()
            try:
                browser.open_page()
                browser.navigate(server.url("index.html#watch=" + address))
                if words is None:
                    browser.wait_for("zorbling.watching() && zorbling.watching().ended",
                                     timeout=60)
                    assert watching(browser)["verdict"] == "Played as recorded"
                    print("ok  index.html#watch=URL watches the recording there to its end")
                else:
                    line = browser.wait_for("!document.getElementById('message').hidden &&"
                                            " document.getElementById('message').textContent")
                    assert words in line and browser.evaluate("zorbling.watching()") is None, line
                    print(f"ok  #watch={address[:40]}: \"{line}\"")
            finally:
                browser.close()
    finally:
        server.close()
        shutil.rmtree(folder)


class Board:
    """A stand-in for a board: serves the site and a board's /api. A recording posted to
    /api/games is replayed by the native program: 201 with one entry the first time, 200 for
    the same recording again, 422 with the replay's words when it does not play as recorded
    (or with refusal, when the test sets one)."""

    def __init__(self, site, native):
        self.native, self.posted, self.entries, self.refusal = native, [], {}, None
        board = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=site, **kwargs)

            def end_headers(self):
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Cache-Control", "no-cache")
                super().end_headers()

            def answer(self, status, body):
                data = json.dumps(body).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                if self.path.startswith("/api/scores"):
                    table = re.search(r"table=(\w+)", self.path)
                    entries = [e for e in board.entries.values()
                               if e["table"] == (table[1] if table else "players")]
                    return self.answer(200, {"scores": sorted(entries, key=lambda e: -e["score"])})
                return super().do_GET()

            def do_POST(self):
                if self.path != "/api/games":
                    return self.answer(404, {"error": "no such address"})
                text = self.rfile.read(int(self.headers["Content-Length"])).decode()
                board.posted.append((self.headers.get("Content-Type"), text))
                if board.refusal:
                    return self.answer(422, {"error": board.refusal})
                ok, line, message = native_verdict(board.native, text)
                if not ok:
                    return self.answer(422, {"error": f"script line {line}: {message}"})
                digest = hashlib.sha256(text.encode()).hexdigest()
                if digest in board.entries:
                    return self.answer(200, {"games": [board.entries[digest]]})
                passes, score = expected_end(text)
                entry = {"id": 40 + len(board.entries), "score": score, "initials": "AB",
                         "passes": passes, "wave": 1, "sound": False, "continuous_fire": False,
                         "table": "players"}
                board.entries[digest] = entry
                return self.answer(201, {"games": [entry]})

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, path=""):
        return f"http://127.0.0.1:{self.port}/{path}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def sending(site, native, server):
    board = Board(site, native)
    browser = cdp.Browser()
    try:
        browser.open_page()
        browser.navigate(board.url("index.html"))
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        send = "document.getElementById('send')"
        answer = "document.getElementById('board-answer').textContent"
        browser.type_char("x")
        browser.wait_for("zorbling.mode() == 'board'", timeout=10)
        for ch in " nn":
            browser.type_char(ch)
            time.sleep(0.3)
        browser.wait_for("zorbling.mode() == 'game'", timeout=10)
        assert browser.evaluate(f"{send}.hidden")
        # A few shots for a score, then left alone the crawler takes the blasters in about a
        # minute; the initials, and the title board.
        browser.key("rawKeyDown", "CapsLock", "CapsLock", 20)
        browser.wait_for("zorbling.state().Score > 0", timeout=10)
        browser.key("keyUp", "CapsLock", "CapsLock", 20)
        browser.wait_for("zorbling.mode() == 'initials'", timeout=240, interval=0.5)
        assert browser.evaluate(f"{send}.hidden")
        for ch in "ab":
            browser.type_char(ch)
        key(browser, "Enter", "Enter", 13, text="\r")
        browser.wait_for("zorbling.mode() == 'board'", timeout=10)
        browser.wait_for(f"!{send}.hidden", timeout=10)
        print("ok  after a game on a board's page, \"Send to the board\" is offered")

        for status, words in ((201, "The board took AB "), (200, "The board already had AB ")):
            browser.evaluate(f"{send}.click()")
            line = browser.wait_for(f"{answer}.indexOf('board ') > 0 &&"
                                    f" {answer}.indexOf('Sending') < 0 && {answer}", timeout=60)
            content_type, text = board.posted[-1]
            assert content_type.startswith("text/plain"), content_type
            assert native_verdict(native, text)[0], "the recording sent does not replay"
            entry = list(board.entries.values())[-1]
            assert line.startswith(words) and f"{entry['score']} (wave 1, {entry['passes']} " \
                f"passes), number 1 of the players table" in line, (status, line)
            print(f"ok  {status}: \"{line}\"")
        board.refusal = "script line 12: expected hex 00000000, found hex 12345678"
        browser.evaluate(f"{send}.click()")
        line = browser.wait_for(f"{answer}.indexOf('refused') >= 0 && {answer}", timeout=60)
        assert line == f"The board refused the game: {board.refusal}.", line
        print(f"ok  422: \"{line}\"")
        nowhere = f"http://127.0.0.1:{closed_port()}"
        browser.evaluate(f"zorbling.setBoard({json.dumps(nowhere)})")
        browser.evaluate(f"{send}.click()")
        line = browser.wait_for(f"{answer}.indexOf('reached') >= 0 && {answer}", timeout=60)
        assert nowhere in line, line
        print(f"ok  a board that cannot be reached: \"{line}\"")
    finally:
        browser.close()

    # A plain host, and a board's address set on the page.
    board.refusal = None
    browser = cdp.Browser()
    try:
        browser.open_page()
        browser.navigate(server.url("index.html"))
        browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
        assert browser.evaluate("document.getElementById('send').hidden")
        posted = len(board.posted)
        browser.evaluate(f"zorbling.setBoard({json.dumps(board.url())})")
        got = browser.evaluate("zorbling.sendToBoard()", timeout=60)
        assert got["status"] in (200, 201) and len(board.posted) == posted + 1, got
        print(f"ok  a page on a plain host sends to the board set on it ({got['status']})")
        # While a recording is watched there is no game of the page's own to send.
        done = browser.evaluate("zorbling.recording().then(function (r) {"
                                " return zorbling.watch(r, 16); })", timeout=60)
        assert done["ok"] is True, done
        assert browser.evaluate("zorbling.sendToBoard()", timeout=30) is None
        assert len(board.posted) == posted + 1
        print("ok  watching, the page sends nothing")
    finally:
        browser.close()
        board.close()


def main():
    site, native = sys.argv[1], sys.argv[2]
    if not os.access(native, os.X_OK):
        print(f"no native program at {native} (build the default preset first)")
        return 1
    server = cdp.Server(site)
    try:
        recording = play_recording(server)
        assert native_verdict(native, recording)[0]
        verdicts(server, native, recording)
        seeking(server, native, recording)
        bar(server, recording)
        touch(server, recording)
        by_address(site, recording)
        sending(site, native, server)
        return 0
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
