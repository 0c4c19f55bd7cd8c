#!/usr/bin/env bash
# Checks the Debian packages that ./package built: their fields and dependencies, their files
# and modes, lintian, the desktop entry and icons, the manual pages, and the programs
# themselves unpacked into throwaway roots: the game run headless on a reference run, the
# module playing a game, the score board serving one.
# Usage: check-package.sh SOURCE_DIR PACKAGE.deb
set -u
src=$1
deb=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

version=$(sed -n 's/^project(zorbling VERSION \([0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"

# The control fields.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = zorbling ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
depends=$(field Depends)
for lib in libsdl2-2.0-0 libpng16-16 zlib1g libc6; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# Only what runs: no headers, no compiler, no build tool.
tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' >"$work/depends"
if grep -qE -- '-dev$|^(gcc|g\+\+|cpp|clang|cmake|ninja-build|pkg-config|unifont)(-[0-9]+)?$' "$work/depends"; then
  fail "Depends names a build-only package: $depends"
fi

# The files, their owners and modes.
dpkg-deb --contents "$deb" >"$work/contents" || fail "dpkg-deb --contents failed"
awk '$1 !~ /^d/ {print $1, $2, $6}' "$work/contents" | sort >"$work/files"
sort >"$work/want" <<'LIST'
-rw-r--r-- root/root ./usr/share/applications/zorbling.desktop
-rw-r--r-- root/root ./usr/share/doc/zorbling/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/zorbling/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/16x16/apps/zorbling.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/zorbling.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/zorbling.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/zorbling.png
-rw-r--r-- root/root ./usr/share/man/man6/zorbling.6.gz
-rwxr-xr-x root/root ./usr/games/zorbling
LIST
if ! diff "$work/want" "$work/files" >"$work/diff"; then
  fail "the package's files differ from the expected list (< expected, > found):"
  cat "$work/diff"
fi
if awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print; bad = 1} END {exit !bad}' "$work/contents"; then
  fail "a folder without mode 755 (above)"
fi

# lintian: no error; every warning left is named, with its reason, in docs/packaging.md.
check_lintian() {
  lintian "$1" >"$work/lintian" 2>"$work/lintian.err"
  local status=$?
  if grep -q '^E: ' "$work/lintian" || [ "$status" -ne 0 ]; then
    fail "lintian reports errors in $(basename "$1") (status $status):"
    cat "$work/lintian" "$work/lintian.err"
  fi
  for tag in $(sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p' "$work/lintian" | sort -u); do
    grep -qF "\`$tag\`" "$src/docs/packaging.md" || fail "lintian warning $tag is not listed in docs/packaging.md"
  done
}
check_lintian "$deb"

# Unpacked into a throwaway root.
root=$work/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
desktop=$root/usr/share/applications/zorbling.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
grep -qx 'Icon=zorbling' "$desktop" || fail "the desktop entry does not name the icon zorbling"
for size in 16 32 48 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/zorbling.png
  file -b "$png" | grep -q "^PNG image data, $size x $size," ||
    fail "icon ${size}x${size}: $(file -b "$png")"
done
zcat "$root/usr/share/man/man6/zorbling.6.gz" | head -n 1 | grep -qF ".TH ZORBLING 6 " ||
  fail "the manual page is not ZORBLING's, section 6"
zcat "$root/usr/share/man/man6/zorbling.6.gz" | head -n 1 | grep -qF "\"zorbling $version\"" ||
  fail "the manual page does not carry version $version"
zcat "$root/usr/share/doc/zorbling/changelog.gz" | head -n 1 | grep -q "^zorbling ($version) " ||
  fail "the changelog's newest entry is not $version"
grep -q '^License: Expat' "$root/usr/share/doc/zorbling/copyright" ||
  fail "the copyright file names no licence"

bin=$root/usr/games/zorbling
got_version=$("$bin" --version 2>&1)
[ "$got_version" = "zorbling $version" ] || fail "--version prints '$got_version'"
if ldd "$bin" | grep -q 'not found'; then
  fail "the installed program misses a library:"
  ldd "$bin"
fi
"$src/tests/check-script.sh" "$bin" "$src/tests/scripts/reference-play.zs" ||
  fail "the installed program's reference run differs"

# The Python module's package, beside the game's: its fields, files and lintian, then the
# module unpacked into a root of its own and imported by Debian's python3 in isolated mode
# (no PYTHONPATH, no user site), where it plays a game whose recording the unpacked program
# replays.
module=$(dirname "$deb")/python3-zorbling_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$module" ]; then
  fail "no package $module beside $deb"
else
  mfield() { dpkg-deb --field "$module" "$1"; }
  [ "$(mfield Package)" = python3-zorbling ] || fail "Package is '$(mfield Package)'"
  [ "$(mfield Version)" = "$version" ] || fail "the module's Version is '$(mfield Version)'"
  mdepends=$(mfield Depends)
  for dep in python3 'python3-numpy-abi[0-9]+' libc6 'libstdc\+\+6'; do
    grep -qE "(^|, )$dep( |,|$)" <<<"$mdepends" || fail "the module's Depends lacks $dep: $mdepends"
  done
  tr ',' '\n' <<<"$mdepends" | sed 's/^ *//; s/ .*//' >"$work/mdepends"
  if grep -qE -- '-dev$|^(gcc|g\+\+|cmake|pybind11-dev)' "$work/mdepends"; then
    fail "the module's Depends names a build-only package: $mdepends"
  fi
  dpkg-deb --contents "$module" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort >"$work/mfiles"
  pyext=$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
  sort >"$work/mwant" <<LIST
-rw-r--r-- root/root ./usr/lib/python3/dist-packages/zorbling/__init__.py
-rw-r--r-- root/root ./usr/lib/python3/dist-packages/zorbling/_zorbling$pyext
-rw-r--r-- root/root ./usr/share/doc/python3-zorbling/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/python3-zorbling/copyright
LIST
  if ! diff "$work/mwant" "$work/mfiles" >"$work/mdiff"; then
    fail "the module package's files differ from the expected list (< expected, > found):"
    cat "$work/mdiff"
  fi
  check_lintian "$module"
  mroot=$work/module
  dpkg -x "$module" "$mroot" || fail "dpkg -x of the module failed"
  if ! env -i PATH=/usr/bin:/bin HOME="$work" /usr/bin/python3 -I - "$mroot" "$bin" "$work" <<'PY'
import os, subprocess, sys
root, program, work = sys.argv[1:4]
sys.path.insert(0, os.path.join(root, "usr/lib/python3/dist-packages"))
import zorbling
assert zorbling.__file__.startswith(root), zorbling.__file__
env = zorbling.Env(seed=99)
obs, info = env.reset()
total = 0.0
while True:
    obs, reward, terminated, truncated, info = env.step(1)
    total += reward
    if terminated or truncated:
        break
assert obs.shape == (25, 40, 2) and total == info["score"] > 0, (obs.shape, total, info)
script = os.path.join(work, "episode.zs")
with open(script, "w") as f:
    f.write(env.recording())
done = subprocess.run([program, "--headless", "--script", script])
assert done.returncode == 0, done.returncode
print("the unpacked module played a game of %d points, replayed by the unpacked program" % total)
PY
  then
    fail "the unpacked module does not import, play or record a game that replays"
  fi
fi

# The score board's package: its fields and files, the conffile and the maintainer scripts,
# lintian, the service checked by systemd-analyze, and the program unpacked into a root of its
# own and started as the service starts it, on a free loopback port, where it takes a game
# recorded by the unpacked game, lists it, keeps it across a restart and refuses junk.
board=$(dirname "$deb")/zorbling-board_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$board" ]; then
  fail "no package $board beside $deb"
else
  bfield() { dpkg-deb --field "$board" "$1"; }
  [ "$(bfield Package)" = zorbling-board ] || fail "Package is '$(bfield Package)'"
  [ "$(bfield Version)" = "$version" ] || fail "the board's Version is '$(bfield Version)'"
  bdepends=$(bfield Depends)
  for dep in adduser libsqlite3-0 'libpqxx-[0-9.]+' 'libcpp-httplib[0-9.]+' libssl3 libc6 'libstdc\+\+6'; do
    grep -qE "(^|, )$dep( |,|$)" <<<"$bdepends" || fail "the board's Depends lacks $dep: $bdepends"
  done
  tr ',' '\n' <<<"$bdepends" | sed 's/^ *//; s/ .*//' >"$work/bdepends"
  if grep -qE -- '-dev$|^(gcc|g\+\+|cmake|zorbling)$' "$work/bdepends"; then
    fail "the board's Depends names a build-only package: $bdepends"
  fi
  dpkg-deb --contents "$board" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort >"$work/bfiles"
  sort >"$work/bwant" <<'LIST'
-rw-r--r-- root/root ./etc/default/zorbling-board
-rw-r--r-- root/root ./usr/lib/systemd/system/zorbling-board.service
-rw-r--r-- root/root ./usr/share/doc/zorbling-board/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/zorbling-board/copyright
-rw-r--r-- root/root ./usr/share/man/man6/zorbling-board.6.gz
-rwxr-xr-x root/root ./usr/games/zorbling-board
LIST
  if ! diff "$work/bwant" "$work/bfiles" >"$work/bdiff"; then
    fail "the board package's files differ from the expected list (< expected, > found):"
    cat "$work/bdiff"
  fi
  control=$work/board-control
  dpkg-deb --control "$board" "$control" || fail "dpkg-deb --control of the board failed"
  [ "$(cat "$control/conffiles" 2>/dev/null)" = /etc/default/zorbling-board ] ||
    fail "the board's conffiles are not /etc/default/zorbling-board alone"
  for script in postinst prerm postrm; do
    if [ ! -x "$control/$script" ]; then
      fail "the board has no executable $script"
    elif ! sh -n "$control/$script"; then
      fail "the board's $script is not valid sh"
    fi
  done
  sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$control/postinst" |
    grep -q 'adduser --system --group .* zorbling-board$' ||
    fail "the board's postinst makes no system user zorbling-board"
  check_lintian "$board"

  broot=$work/board
  dpkg -x "$board" "$broot" || fail "dpkg -x of the board failed"
  zcat "$broot/usr/share/man/man6/zorbling-board.6.gz" | head -n 1 |
    grep -qF ".TH ZORBLING-BOARD 6 " || fail "the board's manual page is not its own, section 6"
  zcat "$broot/usr/share/man/man6/zorbling-board.6.gz" | head -n 1 | grep -qF "\"zorbling $version\"" ||
    fail "the board's manual page does not carry version $version"
  bbin=$broot/usr/games/zorbling-board
  got_version=$("$bbin" --version 2>&1)
  [ "$got_version" = "zorbling-board $version" ] || fail "the board's --version prints '$got_version'"
  if ldd "$bbin" | grep -q 'not found'; then
    fail "the installed board misses a library:"
    ldd "$bbin"
  fi

  # The service: its own user, its folder, loopback by default, and hardened.
  unit=$broot/usr/lib/systemd/system/zorbling-board.service
  for line in 'User=zorbling-board' 'StateDirectory=zorbling-board' 'NoNewPrivileges=yes' \
    'ProtectSystem=strict' 'ProtectHome=yes' 'PrivateTmp=yes' 'CapabilityBoundingSet=' \
    'EnvironmentFile=-/etc/default/zorbling-board' 'ExecStart=/usr/games/zorbling-board .*'; do
    grep -qx "$line" "$unit" || fail "the service lacks the line $line"
  done
  listen=$(sed -n 's/^ZORBLING_BOARD_LISTEN=//p' "$broot/etc/default/zorbling-board")
  [[ $listen == 127.0.0.1:* ]] || fail "the service's settings listen on '$listen', not loopback"
  grep -qx 'ZORBLING_BOARD_DB=/var/lib/zorbling-board/board.sqlite' "$broot/etc/default/zorbling-board" ||
    fail "the service's settings keep the board outside its folder"
  if command -v systemd-analyze >/dev/null; then
    # The unit as it is, but for its program's place (verify runs it); the manual page named
    # by Documentation= is looked up in the unpacked root. Any complaint is a failure.
    mkdir -p "$work/unit"
    sed "s|^ExecStart=/usr/games/|ExecStart=$broot/usr/games/|" "$unit" >"$work/unit/zorbling-board.service"
    MANPATH=$broot/usr/share/man systemd-analyze verify "$work/unit/zorbling-board.service" \
      >"$work/verify" 2>&1
    status=$?
    if [ "$status" -ne 0 ] || [ -s "$work/verify" ]; then
      fail "systemd-analyze verify rejects the service (status $status):"
      cat "$work/verify"
    fi
  else
    echo "systemd-analyze is not installed: the service's unit is not verified"
  fi

  cat >"$work/board-game.zs" <<'ZS'
clock 13
type "x"
wait 3 polls
type " nn"
wait 1 passes
hold capslock
wait 100000 passes or poll
release all
wait 1 polls
type "PKG\r"
wait 4 polls
ZS
  "$bin" --headless --script "$work/board-game.zs" --record "$work/board-game.rec" >/dev/null ||
    fail "the unpacked game does not record the board's game"
  if ! env -i PATH=/usr/bin:/bin HOME="$work" /usr/bin/python3 -I - "$bbin" "$unit" \
    "$broot/etc/default/zorbling-board" "$work" <<'PY'
import json, re, shlex, signal, subprocess, sys, urllib.error, urllib.request
program, unit, defaults, work = sys.argv[1:5]

# The command line the service runs: its ExecStart with the environment systemd gives it,
# the settings file's values over the unit's own, but for the board's file and port.
env = {}
for line in open(unit).read().splitlines() + open(defaults).read().splitlines():
    m = re.match(r'(?:Environment=)?(ZORBLING_BOARD_\w+)=(.*)$', line)
    if m:
        env[m.group(1)] = " ".join(shlex.split(m.group(2)))
env["ZORBLING_BOARD_DB"] = work + "/board.sqlite"
env["ZORBLING_BOARD_LISTEN"] = "127.0.0.1:0"
start = re.search(r'^ExecStart=(\S+) (.*)$', open(unit).read(), re.M).group(2)
args = []
for word in start.split():
    braced = re.fullmatch(r'\$\{(\w+)\}', word)
    bare = re.fullmatch(r'\$(\w+)', word)
    args += [env[braced.group(1)]] if braced else env[bare.group(1)].split() if bare else [word]

def start_board():
    board = subprocess.Popen([program] + args, stderr=subprocess.PIPE, text=True)
    line = board.stderr.readline()
    m = re.search(r'listening on http://127\.0\.0\.1:(\d+)/', line)
    assert m, "the board says %r" % line
    return board, "http://127.0.0.1:%s" % m.group(1)

def ask(url, body=None):
    request = urllib.request.Request(url, data=body, headers={"Content-Type": "text/plain"})
    try:
        with urllib.request.urlopen(request, timeout=30) as answer:
            return answer.status, answer.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()

def stop(board):
    board.send_signal(signal.SIGTERM)
    status = board.wait(timeout=30)
    assert status == 0, "the board ended with status %d" % status

recording = open(work + "/board-game.rec", "rb").read()
score = int(re.search(rb'"Score":(\d+)', recording).group(1))
board, url = start_board()
try:
    status, body = ask(url + "/api/games", recording)
    assert status == 201, (status, body)
    games = json.loads(body)["games"]
    assert len(games) == 1 and games[0]["score"] == score > 0 and games[0]["initials"] == "PKG" \
        and games[0]["table"] == "players", games
    status, again = ask(url + "/api/games", recording)
    assert status == 200 and json.loads(again)["games"] == games, (status, again)
    status, body = ask(url + "/api/games", b"\x00junk\xff\n")
    assert status == 422 and json.loads(body)["error"], (status, body)
    status, body = ask(url + "/api/games/%d/recording" % games[0]["id"])
    assert status == 200 and body == recording, status
finally:
    stop(board)
board, url = start_board()
try:
    status, body = ask(url + "/api/scores?table=players")
    scores = json.loads(body)["scores"]
    assert status == 200 and [s["id"] for s in scores] == [games[0]["id"]], (status, scores)
    assert re.fullmatch(r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ', scores[0]["submitted"]), scores
finally:
    stop(board)
print("the unpacked board took a game of %d points, kept it across a restart and refused junk"
      % score)
PY
  then
    fail "the unpacked board does not start as its service would, or does not take, list and keep a game"
  fi
fi

exit $((failures > 0))
