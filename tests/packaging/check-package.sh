#!/usr/bin/env bash
# Checks the Debian package that ./package built: its fields and dependencies, its files and
# their modes, lintian, the desktop entry and icons, the manual page, and the program itself
# unpacked into a throwaway root and run headless on a reference run.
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

exit $((failures > 0))
