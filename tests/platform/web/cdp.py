"""A headless Chromium driven over the DevTools protocol, with the Python standard library only.

The browser is started with --remote-debugging-pipe: commands go to its fd 3 and replies and
events come from its fd 4, each a JSON message ended by a NUL byte. The site is served by a
test server on 127.0.0.1 on a port the system chooses. Both are stopped on close: the server,
and the browser's whole process group.
"""

import fcntl
import functools
import http.server
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time


class Server:
    """Serves a folder on 127.0.0.1 on a free port, from a thread. Keeps the path and status of
    every answer in answered."""

    def __init__(self, folder):
        self.answered = []
        self.connections = set()
        handler = functools.partial(_QuietHandler, directory=folder, answered=self.answered,
                                    connections=self.connections)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path=""):
        return f"http://127.0.0.1:{self.port}/{path}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        # The browser opens connections ahead of need, and their threads would answer on them
        # after the listening socket is closed: they are cut too, so nothing more is answered.
        for connection in list(self.connections):
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def __init__(self, request, *args, answered, connections, **kwargs):
        self.answered = answered
        connections.add(request)
        try:
            super().__init__(request, *args, **kwargs)  # answers until the connection closes
        finally:
            connections.discard(request)

    def end_headers(self):
        # Every answer is checked again before it is used: what a page shows comes from this
        # server or from the page's service worker, never from a copy the browser held fresh.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_request(self, code="-", size="-"):
        self.answered.append((self.path, int(code)))

    def log_message(self, *args):
        pass


def _high_fd(fd):
    """The same pipe end on a number above 10, so that moving it to 3 or 4 clobbers nothing."""
    high = fcntl.fcntl(fd, fcntl.F_DUPFD, 10)
    os.close(fd)
    return high


class Browser:
    """One headless Chromium with one page attached."""

    def __init__(self, chromium="chromium", extra_flags=(), profile=None):
        """profile: a user data folder to start from and keep (a browser restarted); by
        default a fresh one, removed on close."""
        self.keep_profile = profile is not None
        self.profile = profile or tempfile.mkdtemp(prefix="zorbling-chromium-")
        to_child_r, to_child_w = (_high_fd(fd) for fd in os.pipe())
        from_child_r, from_child_w = (_high_fd(fd) for fd in os.pipe())

        def wire():
            os.dup2(to_child_r, 3)
            os.dup2(from_child_w, 4)

        flags = ["--headless=new", "--no-sandbox", "--mute-audio", "--no-first-run",
                 "--no-default-browser-check", "--disable-extensions",
                 "--user-data-dir=" + self.profile, "--remote-debugging-pipe", *extra_flags]
        self.process = subprocess.Popen(
            [shutil.which(chromium) or chromium, *flags, "about:blank"],
            preexec_fn=wire, pass_fds=(3, 4), start_new_session=True,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.out = to_child_w
        self.inp = from_child_r
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    # --- The protocol ---

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            # A reply that never comes (a promise that never settles) ends at the deadline too.
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.inp], [], [], left)[0]:
                raise TimeoutError("no reply from the browser")
            chunk = os.read(self.inp, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser closed its protocol pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=True, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.out, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def open_page(self):
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.send("Target.attachToTarget",
                             {"targetId": target["targetId"], "flatten": True}, session=False)
        self.session = attached["sessionId"]
        self.send("Page.enable")
        self.send("Runtime.enable")
        # The page has the keyboard's focus, as a page a player has clicked on, in a desktop
        # browser's window that has room for the picture at its own size.
        self.send("Emulation.setFocusEmulationEnabled", {"enabled": True})
        self.window_size(1024, 768)

    def phone(self):
        """A phone held upright: 390 x 844 at device scale 3, touch events only."""
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
        self.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def window_size(self, width, height, scale=1):
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": False})

    def navigate(self, url):
        self.send("Page.navigate", {"url": url})

    def evaluate(self, expression, timeout=30):
        result = self.send("Runtime.evaluate",
                           {"expression": expression, "awaitPromise": True,
                            "returnByValue": True}, timeout=timeout)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=30, interval=0.05):
        """Evaluates expression until it is truthy; returns its value. An expression that throws
        (the page still loading: its names not defined yet) is tried again, and what it threw
        is told if the time runs out."""
        deadline = time.monotonic() + timeout
        while True:
            thrown = None
            try:
                value = self.evaluate(expression)
                if value:
                    return value
            except RuntimeError as e:
                thrown = e
            if time.monotonic() > deadline:
                raise TimeoutError(f"not reached within {timeout} s: {expression}"
                                   + (f" ({thrown})" if thrown else ""))
            time.sleep(interval)

    # --- Keys ---

    def key(self, event_type, code, key, vk, text=None, location=0, modifiers=0, repeat=False):
        params = {"type": event_type, "code": code, "key": key, "windowsVirtualKeyCode": vk,
                  "nativeVirtualKeyCode": vk, "location": location, "modifiers": modifiers,
                  "autoRepeat": repeat}
        if text is not None:
            params["text"] = text
            params["unmodifiedText"] = text
        self.send("Input.dispatchKeyEvent", params)

    def type_char(self, ch):
        """A key that types one character (a letter, a digit or the space bar)."""
        code = "Space" if ch == " " else ("Key" + ch.upper() if ch.isalpha() else "Digit" + ch)
        vk = ord(ch.upper())
        self.key("keyDown", code, ch, vk, text=ch)
        self.key("keyUp", code, ch, vk)

    # --- Touches ---

    def touch(self, kind, points):
        """A touch event: kind is touchStart, touchMove or touchEnd; points are (id, x, y) for
        every finger on the screen afterwards (none for the last touchEnd)."""
        self.send("Input.dispatchTouchEvent",
                  {"type": kind, "touchPoints": [{"x": x, "y": y, "id": i} for i, x, y in points]})

    def centre(self, label):
        """The centre, width and height of the shown element whose aria-label is label."""
        found = self.evaluate(
            "(function () { var all = document.querySelectorAll('[aria-label=\"%s\"]');"
            " for (var i = 0; i < all.length; ++i) { var r = all[i].getBoundingClientRect();"
            " if (r.width > 0) return [r.left + r.width / 2, r.top + r.height / 2, r.width,"
            " r.height]; } return null; })()" % label)
        if not found:
            raise RuntimeError(f"no control labelled {label} is shown")
        return found

    def tap(self, label=None, at=None):
        """A finger down and up on the control labelled label, or at a point."""
        x, y = at if at else self.centre(label)[:2]
        self.touch("touchStart", [(1, x, y)])
        time.sleep(0.05)
        self.touch("touchEnd", [])
        time.sleep(0.15)

    # --- The process tree ---

    def pids(self):
        """The browser's processes: every process of its session."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[3]) == self.process.pid:  # the session id (setsid made it the leader's pid)
                found.append(int(entry))
        return found

    def cpu_seconds(self):
        """User and system time of the browser's processes so far."""
        ticks = 0
        for pid in self.pids():
            try:
                with open(f"/proc/{pid}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                ticks += int(fields[11]) + int(fields[12])
            except OSError:
                pass
        return ticks / os.sysconf("SC_CLK_TCK")

    def close(self):
        if self.keep_profile:
            # A profile kept for the next browser is closed as a player closes the browser, so
            # that what the pages stored reaches the disk; then the rest of the group goes.
            try:
                self.send("Browser.close", session=False, timeout=5)
                self.process.wait(timeout=10)
            except (OSError, RuntimeError, TimeoutError, subprocess.TimeoutExpired):
                pass
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        for fd in (self.out, self.inp):
            try:
                os.close(fd)
            except OSError:
                pass
        if not self.keep_profile:
            shutil.rmtree(self.profile, ignore_errors=True)
