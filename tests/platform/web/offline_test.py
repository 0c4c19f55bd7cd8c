#!/usr/bin/python3
"""The site installed in folders of a host, in headless Chromium over the DevTools protocol.

Usage: offline_test.py SITE-FOLDER CMAKE STAMP-SCRIPT WORKER-TEMPLATE

Two copies of the site are served from two folders of one host, neither at the top: each plays
by its relative addresses, and its first visit asks the server for nothing it lacks (the
favicon included). The browser finds the manifest and calls the page installable, and each
copy keeps a cache of its own, filled without fetching again what the page has just loaded. A
new build of one copy, its worker stamped again by the build's
own step, leaves the open page as it was and is the page at the next load; the old cache of that
copy goes and the other copy's stays. With the server stopped both copies start and play.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

FOLDERS = ("games/zorbling/", "beta/zorbling/")
NOTICE = "zorbling.dump().indexOf('Shoot the zorb crawler') >= 0"
MESSAGE = ("document.getElementById('message').hidden ? ''"
           " : document.getElementById('message').textContent")


def build_name(copy):
    """The cache name a copy's service worker gives its build, without the folder."""
    with open(os.path.join(copy, "sw.js")) as f:
        found = re.search(r"^var CACHE = '(zorbling-[^' ]+) ' \+ SCOPE;$", f.read(), re.M)
    assert found, "sw.js names no cache"
    return found.group(1)


def starts(browser, url, what):
    """Loads url and waits for the game's notice, with no line saying something is wrong."""
    browser.navigate(url)
    browser.wait_for(NOTICE)
    line = browser.evaluate(MESSAGE)
    assert line == "", f"{what}: the page says \"{line}\""
    return browser.evaluate("document.title")


def wait_for_caches(browser, names):
    """Waits until the origin's caches are those named."""
    expected = json.dumps(sorted(names), separators=(",", ":")).replace("'", "\\'")
    browser.wait_for("caches.keys().then(function (k) {"
                     f" return JSON.stringify(k.sort()) === '{expected}'; }})")


def first_visits(browser, server, copies):
    names = []
    for folder in FOLDERS:
        url = server.url(folder)
        starts(browser, url, "the first visit to " + folder)
        scope = browser.wait_for("navigator.serviceWorker.getRegistration().then(function (r) {"
                                 " return r && r.active && r.active.state === 'activated' &&"
                                 " r.scope; })")
        assert scope == url, (scope, url)
        names.append(build_name(copies[folder]) + " " + url)
    manifest = browser.send("Page.getAppManifest")
    assert manifest["url"] == url + "manifest.webmanifest" and not manifest["errors"], manifest
    installable = browser.send("Page.getInstallabilityErrors")["installabilityErrors"]
    assert installable == [], installable
    wait_for_caches(browser, names)
    errors = [(path, status) for path, status in server.answered if status >= 400]
    assert not errors, f"answered with an error: {errors}"
    icons = {"/" + folder + "icon-32.png" for folder in FOLDERS}
    assert icons <= {path for path, status in server.answered}, server.answered
    # The worker keeps what the page has just loaded: the server confirms the copies (304) and
    # sends no file whole a second time.
    whole = [path for path, status in server.answered if status == 200]
    twice = sorted({path for path in whole if whole.count(path) > 1})
    assert not twice, f"sent whole twice on the first visits: {twice}"
    print(f"ok  two copies in two folders play; {len(server.answered)} answers, none an error "
          "(the favicons load); the page is installable, and each copy keeps its own cache")
    return names


def new_build(browser, server, copies, cmake, stamp, template, names):
    folder = FOLDERS[0]
    copy, url = copies[folder], server.url(folder)
    old = build_name(copy)
    page = os.path.join(copy, "index.html")
    with open(page) as f:
        text = f.read()
    assert "<title>ZORBLING</title>" in text
    with open(page, "w") as f:
        f.write(text.replace("<title>ZORBLING</title>", "<title>ZORBLING next</title>"))
    files = sorted(os.path.join(copy, name) for name in os.listdir(copy) if name != "sw.js")
    version = old.split("-")[1]
    subprocess.run([cmake, "-DIN=" + template, "-DOUT=" + os.path.join(copy, "sw.js"),
                    "-DVERSION=" + version, "-DFILES=" + ",".join(files), "-P", stamp],
                   check=True)
    new = build_name(copy)
    assert new != old and new.startswith(f"zorbling-{version}-"), (old, new)

    title = starts(browser, url, "the kept build with a new one served")
    assert title == "ZORBLING", f"the open page is \"{title}\", not the kept build"
    wait_for_caches(browser, [new + " " + url] + names[1:])
    title = starts(browser, url, "the new build")
    assert title == "ZORBLING next", f"the next load is \"{title}\", not the new build"
    print(f"ok  a new build stays out of the open page and is the next load ({old} -> {new}); "
          "the other folder's cache stays")


def offline(browser, server):
    urls = [server.url(folder) for folder in FOLDERS]
    server.close()
    for url in urls:
        starts(browser, url, "with the server stopped")
        reached = browser.evaluate("fetch('not-kept.txt').then(function (r) {"
                                   " return 'answered ' + r.status; },"
                                   " function () { return 'no answer'; })")
        assert reached == "no answer", f"the server still answers ({reached})"
        browser.type_char("x")
        browser.wait_for("zorbling.mode() == 'board'", timeout=10)
    print("ok  with the server stopped both copies start and play")


def main():
    site, cmake, stamp, template = sys.argv[1:5]
    top = tempfile.mkdtemp(prefix="zorbling-host-")
    copies = {}
    for folder in FOLDERS:
        copies[folder] = os.path.join(top, folder)
        shutil.copytree(site, copies[folder])
    server = cdp.Server(top)
    browser = cdp.Browser()
    try:
        browser.open_page()
        names = first_visits(browser, server, copies)
        new_build(browser, server, copies, cmake, stamp, template, names)
        offline(browser, server)
        return 0
    finally:
        browser.close()
        server.close()
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
