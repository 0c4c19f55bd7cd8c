#!/usr/bin/python3
"""The page's edges, opened as a player would in headless Chromium.

Usage: page_edges_test.py SITE-FOLDER

What is shown (a screenshot of the page, not the canvas's own pixels) is one of the sixteen
colours at device scales 1, 1.25 and 1.5. Small phones (360 x 640 at 1.5, 568 x 320 at 2,
640 x 360 at 1.5) and a small desktop window show the picture at the largest size that fits,
with every control inside the screen and clear of the picture, and a tap on the picture still
leads on; on a phone every control is at least 44 CSS px across. The canvas has a role and a
name and the pad a description; the Start and Paused overlays are reached by Tab and dismissed
by Enter; outside a game Tab reaches the bar's buttons. The back button during a game asks
first, and staying keeps the game; leaving leaves. A touch screen shows, beside the picture,
what to tap where the game's text says to press a key.
"""

import base64
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

PALETTE = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
           "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"]

# The screenshot (a PNG in base64) decoded by the page's own image decoder: its size, and
# within the canvas's box (in device pixels, a pixel in from each edge) the pixels that are none
# of the sixteen colours and those that are not black.
SHOT_COLOURS = """
(function (data, palette) {
  return new Promise(function (resolve, reject) {
    var img = new Image();
    img.onerror = reject;
    img.onload = function () {
      var c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      var x = c.getContext('2d');
      x.drawImage(img, 0, 0);
      var r = document.getElementById('picture').getBoundingClientRect();
      var d = window.devicePixelRatio;
      var x0 = Math.ceil(r.left * d) + 1, y0 = Math.ceil(r.top * d) + 1;
      var x1 = Math.floor(r.right * d) - 1, y1 = Math.floor(r.bottom * d) - 1;
      var px = x.getImageData(x0, y0, x1 - x0, y1 - y0).data, ok = {}, off = 0, lit = 0;
      palette.forEach(function (p) { ok[parseInt(p.slice(1), 16)] = true; });
      for (var i = 0; i < px.length; i += 4) {
        var rgb = (px[i] << 16) | (px[i + 1] << 8) | px[i + 2];
        if (!ok[rgb]) ++off;
        if (rgb) ++lit;
      }
      resolve({ width: img.width, height: img.height, pixels: px.length / 4, off: off,
                lit: lit });
    };
    img.src = 'data:image/png;base64,' + data;
  });
})(%s, %s)
"""

# Every control shown: its label (or id), and its box in CSS px.
CONTROLS = """
(function () {
  var out = [];
  document.querySelectorAll('button, #bar a, #pad').forEach(function (el) {
    var r = el.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) return;
    out.push({ name: el.getAttribute('aria-label') || el.textContent.trim() || el.id,
               x: r.left, y: r.top, w: r.width, h: r.height });
  });
  return out;
})()
"""


def shot_colours(browser):
    data = browser.send("Page.captureScreenshot", {"format": "png"})["data"]
    base64.b64decode(data[:64])  # a screenshot at all
    return browser.evaluate(SHOT_COLOURS % (json.dumps(data), json.dumps(PALETTE)))


def picture_box(browser):
    return browser.evaluate("(function () { var r = document.getElementById('picture')"
                            ".getBoundingClientRect(); return {x: r.left, y: r.top, w: r.width,"
                            " h: r.height}; })()")


def overlaps(a, b):
    return a["x"] < b["x"] + b["w"] and b["x"] < a["x"] + a["w"] and \
        a["y"] < b["y"] + b["h"] and b["y"] < a["y"] + a["h"]


def open_page(server, width, height, scale, phone):
    browser = cdp.Browser()
    browser.open_page()
    browser.send("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": phone})
    if phone:
        browser.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    browser.navigate(server.url("index.html"))
    browser.wait_for("zorbling.dump().indexOf('ZORBLING') >= 0")
    browser.wait_for("zorbling.firstFrame() !== null")
    time.sleep(0.3)
    return browser


def sharp(server):
    """At fractional device scales the screenshot of the picture holds only the sixteen colours."""
    for scale in (1, 1.25, 1.5):
        browser = open_page(server, 1280, 800, scale, False)
        try:
            got = shot_colours(browser)
            assert got["width"] == round(1280 * scale), got
            assert got["lit"] > got["pixels"] // 50, f"the picture looks empty: {got}"
            assert got["off"] == 0, \
                f"at scale {scale} {got['off']} of {got['pixels']} shown pixels are off the palette"
            print(f"ok  at scale {scale} every shown pixel of the picture is one of the sixteen "
                  f"colours ({got['pixels']} pixels)")
        finally:
            browser.close()


def small_screens(server):
    """Small phones and a small window play: the largest picture that fits, the controls on the
    screen and clear of it, every control 44 CSS px across on a touch screen, a tap leads on."""
    for width, height, scale, phone in ((360, 640, 1.5, True), (568, 320, 2, True),
                                        (640, 360, 1.5, True), (390, 844, 3, True),
                                        (560, 500, 1, False)):
        name = f"{width} x {height} at {scale}"
        browser = open_page(server, width, height, scale, phone)
        try:
            pic = picture_box(browser)
            bar = browser.evaluate("document.getElementById('bar').getBoundingClientRect().top")
            assert pic["w"] > 0 and pic["x"] >= 0 and pic["y"] >= 0, (name, pic)
            assert pic["x"] + pic["w"] <= width + 0.01 and pic["y"] + pic["h"] <= bar + 0.01, \
                (name, pic, bar)
            assert abs(pic["w"] * 3 - pic["h"] * 4) <= 4 / scale, (name, pic)
            got = shot_colours(browser)
            assert got["lit"] > got["pixels"] // 50, f"{name}: the picture looks empty: {got}"
            controls = browser.evaluate(CONTROLS)
            assert controls, name
            for c in controls:
                assert c["x"] >= 0 and c["y"] >= 0 and c["x"] + c["w"] <= width + 0.01 and \
                    c["y"] + c["h"] <= height + 0.01, (name, "off the screen", c)
                assert not overlaps(c, pic), (name, "over the picture", c, pic)
                if phone:
                    assert c["w"] >= 44 and c["h"] >= 44, (name, "smaller than 44 px", c)
            # A tap (or a click) on the picture is any key at the notice.
            x, y = pic["x"] + pic["w"] / 2, pic["y"] + pic["h"] / 2
            if phone:
                browser.tap(at=(x, y))
            else:
                for kind in ("mousePressed", "mouseReleased"):
                    browser.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y,
                                                              "button": "left", "clickCount": 1})
                browser.type_char("x")
            browser.wait_for("zorbling.mode() == 'board'", timeout=10)
            if phone:
                for c in browser.evaluate(CONTROLS):
                    assert c["w"] >= 44 and c["h"] >= 44, (name, "smaller than 44 px", c)
            print(f"ok  {name}: a picture of {pic['w']:.0f} x {pic['h']:.0f} CSS px, "
                  f"{len(controls)} controls on the screen and clear of it"
                  f"{', each 44 px or more' if phone else ''}; it leads on")
        finally:
            browser.close()


def active(browser):
    return browser.evaluate("document.activeElement ? (document.activeElement.id ||"
                            " document.activeElement.tagName) : ''")


def tab(browser, back=False):
    if back:
        browser.key("rawKeyDown", "ShiftLeft", "Shift", 16, location=1, modifiers=8)
    browser.key("rawKeyDown", "Tab", "Tab", 9, modifiers=8 if back else 0)
    browser.key("keyUp", "Tab", "Tab", 9, modifiers=8 if back else 0)
    if back:
        browser.key("keyUp", "ShiftLeft", "Shift", 16, location=1)


def enter(browser):
    browser.key("rawKeyDown", "Enter", "Enter", 13)
    browser.key("char", "Enter", "Enter", 13, text="\r")
    browser.key("keyUp", "Enter", "Enter", 13)


def start_game(browser):
    browser.type_char("x")
    browser.wait_for("zorbling.mode() == 'board'", timeout=10)
    browser.type_char(" ")
    browser.wait_for("zorbling.mode() == 'question'", timeout=10)
    browser.type_char("n")
    browser.wait_for("zorbling.dump().indexOf('Continuous Fire') >= 0", timeout=10)
    browser.type_char("n")
    browser.wait_for("zorbling.mode() == 'game' && zorbling.state().passes > 10", timeout=10)


def keyboard_and_readers(server):
    """Names for screen readers, and the overlays and buttons by the keyboard alone."""
    browser = open_page(server, 1024, 768, 1, False)
    try:
        names = browser.evaluate(
            "(function () { var c = document.getElementById('picture'),"
            " p = document.getElementById('pad');"
            " var d = document.getElementById(p.getAttribute('aria-describedby'));"
            " return [c.getAttribute('role'), c.getAttribute('aria-label'),"
            " p.getAttribute('aria-label'), d ? d.textContent : '']; })()")
        assert names[0] == "img" and "ZORBLING" in names[1], names
        assert names[2] and "blaster" in names[3], names
        print(f"ok  the canvas is an image named \"{names[1]}\"; the pad says what it does")

        # Outside a game Tab reaches the bar's buttons, and Enter works them.
        browser.type_char("x")
        browser.wait_for("zorbling.mode() == 'board'", timeout=10)
        seen = []
        for _ in range(3):
            tab(browser)
            seen.append(active(browser))
        assert seen == ["sound", "fullscreen", "download"], seen
        tab(browser, back=True)
        tab(browser, back=True)
        assert active(browser) == "sound", active(browser)
        enter(browser)
        assert browser.evaluate("document.getElementById('sound').textContent") == "Sound off"
        assert browser.evaluate("zorbling.mode()") == "board"
        print(f"ok  outside a game Tab reaches {', '.join(seen)} and Shift+Tab goes back; "
              "Enter works the one reached")

        # Paused: the keyboard is on the overlay (Tab leaves it, Shift+Tab comes back); Enter
        # plays on.
        browser.evaluate("document.activeElement.blur()")
        start_game(browser)
        browser.type_char("p")
        browser.wait_for("zorbling.paused()", timeout=5)
        assert active(browser) == "paused", active(browser)
        tab(browser)
        assert active(browser) == "pause", active(browser)
        tab(browser, back=True)
        assert active(browser) == "paused", active(browser)
        enter(browser)
        browser.wait_for("!zorbling.paused() && document.getElementById('paused').hidden",
                         timeout=5)
        print("ok  paused, the keyboard is on \"Paused\", Tab and Shift+Tab reach it and the "
              "Play on button, and Enter plays on")

        # In a game Tab is the game's: the focus stays where it is.
        tab(browser)
        assert active(browser) == "BODY", active(browser)

        # Without the focus, the Start overlay is reached by Tab and dismissed by Enter.
        browser.send("Emulation.setFocusEmulationEnabled", {"enabled": False})
        browser.send("Target.createTarget", {"url": "about:blank"}, session=False)
        browser.wait_for("!document.getElementById('start').hidden && zorbling.paused()",
                         timeout=5)
        assert active(browser) == "start", active(browser)
        # A key sent through the protocol gives the page its focus back first (which hides
        # the overlay by itself), so Enter is given to the element the keyboard is on.
        browser.evaluate("document.activeElement.dispatchEvent(new KeyboardEvent('keydown',"
                         " {code: 'Enter', key: 'Enter', bubbles: true}))")
        browser.wait_for("document.getElementById('start').hidden && !zorbling.paused()",
                         timeout=5)
        print("ok  without the focus, the keyboard is on \"Click or tap to play\" and Enter "
              "plays on")
    finally:
        browser.close()


def back(browser):
    """The back button (from a timer, as leaving ends the evaluation's page)."""
    browser.evaluate("setTimeout(function () { history.back(); })")


def leaving(server):
    """The back button during a game asks first: Stay keeps the game, Leave leaves."""
    browser = open_page(server, 1024, 768, 1, False)
    try:
        start_game(browser)
        back(browser)
        browser.wait_for("!document.getElementById('leave').hidden", timeout=5)
        assert browser.evaluate("location.pathname").endswith("index.html")
        assert browser.evaluate("zorbling.paused()")
        passes = browser.evaluate("zorbling.state().passes")
        browser.evaluate("document.getElementById('stay').click()")
        assert browser.evaluate("document.getElementById('leave').hidden")
        browser.type_char("p")
        browser.wait_for(f"zorbling.state().passes > {passes + 10}", timeout=5)
        print("ok  the back button in a game asks first; Stay keeps the game, which plays on")

        back(browser)
        browser.wait_for("!document.getElementById('leave').hidden", timeout=5)
        browser.evaluate("setTimeout(function () { document.getElementById('go').click(); })")
        browser.wait_for("location.href == 'about:blank'", timeout=5)
        print("ok  asked again, Leave leaves the page")
    finally:
        browser.close()

    # Outside a game the back button leaves at once.
    browser = open_page(server, 1024, 768, 1, False)
    try:
        browser.type_char("x")
        browser.wait_for("zorbling.mode() == 'board'", timeout=10)
        back(browser)
        browser.wait_for("location.href == 'about:blank'", timeout=5)
        print("ok  outside a game the back button leaves without a word")
    finally:
        browser.close()


def touch_words(server):
    """Where the game says to press a key, a touch screen says what to tap, beside the
    picture; the game's own text stays."""
    browser = open_page(server, 390, 844, 3, True)
    try:
        pic = picture_box(browser)
        shown = "(function () { var out = []; document.querySelectorAll('.touch-hint')" \
                ".forEach(function (p) { var r = p.getBoundingClientRect(); if (r.width > 0)" \
                " out.push({text: p.textContent, x: r.left, y: r.top, w: r.width," \
                " h: r.height}); }); return out; })()"
        for screen, game_text, words, go_on in (
                ("notice", "Press any key to begin", "Tap the picture", "picture"),
                ("board", "<space bar>", "Tap Play", "Instructions"),
                ("instructions", "Press any key to continue", "Tap the picture", None)):
            browser.wait_for(f"zorbling.mode() == '{screen}' && "
                             f"zorbling.dump().indexOf({json.dumps(game_text)}) >= 0",
                             timeout=30, interval=0.2)
            hints = browser.evaluate(shown)
            assert len(hints) == 1 and words in hints[0]["text"], (screen, hints)
            assert not overlaps(hints[0], pic), (screen, hints, pic)
            print(f"ok  at the {screen}, where the game says \"{game_text}\", the page says "
                  f"\"{hints[0]['text']}\" beside the picture")
            if go_on == "picture":
                browser.tap(at=(pic["x"] + pic["w"] / 2, pic["y"] + pic["h"] / 2))
            elif go_on:
                browser.tap(go_on)
    finally:
        browser.close()


def main():
    site = sys.argv[1]
    server = cdp.Server(site)
    try:
        sharp(server)
        small_screens(server)
        keyboard_and_readers(server)
        leaving(server)
        touch_words(server)
        return 0
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
