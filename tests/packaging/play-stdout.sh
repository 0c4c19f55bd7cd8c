#!/usr/bin/env bash
# ./play's standard output is the program's alone: installing packages, configuring and building
# report on standard error, and a failed install or build prints nothing on standard output.
# The program runs in the folder ./play was started from, not in the source tree.
# Runs the real ./play and scripts/deps.sh, copied into a scratch folder next to a tiny project
# that builds a stand-in `zorbling`, with stand-ins for dpkg-query, apt-get and sudo first on the
# PATH (the real system's packages are never queried or touched).
# Usage: play-stdout.sh SOURCE_DIR
set -u
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
bin=$work/bin
mkdir -p "$tree/scripts" "$bin"
cp "$src/play" "$tree/"
cp "$src/scripts/deps.sh" "$tree/scripts/"
cp "$src/CMakePresets.json" "$tree/"
cat >"$tree/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(standin LANGUAGES CXX)
add_executable(zorbling main.cpp)
set_target_properties(zorbling PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
CMAKE
good_program='#include <unistd.h>
#include <cstdio>
int main(int argc, char** argv) {
  char folder[4096];
  std::printf("in %s\n", getcwd(folder, sizeof folder) ? folder : "?");
  for (int i = 1; i < argc; ++i) std::printf("arg %s\n", argv[i]);
}'
echo "$good_program" >"$tree/main.cpp"

# dpkg-query says the packages in STANDIN_MISSING are not installed, every other one is.
cat >"$bin/dpkg-query" <<'SH'
#!/bin/sh
for p; do :; done
case " ${STANDIN_MISSING:-} " in
*" $p "*) echo "dpkg-query: no packages found matching $p" >&2; exit 1 ;;
esac
printf 'install ok installed'
SH
# apt-get notes its arguments, talks on standard output as the real one does, and ends with
# STANDIN_APT_STATUS.
cat >"$bin/apt-get" <<'SH'
#!/bin/sh
echo "$*" >>"$STANDIN_LOG"
echo "Reading package lists..."
echo "Setting up the package ..."
exit "${STANDIN_APT_STATUS:-0}"
SH
printf '#!/bin/sh\nexec "$@"\n' >"$bin/sudo"
chmod +x "$bin"/*

export STANDIN_LOG=$work/apt.log
# ./play is started from a folder of its own, outside the tree.
mkdir "$work/caller"
caller=$(cd "$work/caller" && pwd -P)
failures=0
# run NAME EXPECTED_STATUS EXPECTED_STDOUT STDERR_MUST_CONTAIN: runs ./play --headless --script x
run() {
  local name=$1 want_status=$2 want_out=$3 want_err=$4
  : >"$STANDIN_LOG"
  (cd "$caller" && PATH="$bin:$PATH" "$tree/play" --headless --script x) >"$work/out" 2>"$work/err" </dev/null
  local status=$?
  local ok=1
  if [ "$want_status" = nonzero ]; then
    [ "$status" -ne 0 ] || ok=0
  else
    [ "$status" -eq "$want_status" ] || ok=0
  fi
  [ "$(cat "$work/out" && echo .)" = "$want_out." ] || ok=0
  [ -z "$want_err" ] || grep -qF -- "$want_err" "$work/err" || ok=0
  if [ "$ok" -eq 0 ]; then
    echo "FAIL $name: status $status"
    echo "--- standard output:"
    cat "$work/out"
    echo "--- standard error:"
    cat "$work/err"
    failures=$((failures + 1))
  fi
}
program_out="in $caller"$'\narg --headless\narg --script\narg x\n'

# The first run on a new machine: a package is missing, apt-get installs it, the build is new.
STANDIN_MISSING="libpng-dev" run first-run 0 "$program_out" "Installing Debian packages: libpng-dev"
if ! grep -q -- 'install .*libpng-dev' "$STANDIN_LOG"; then
  echo "FAIL first-run: the stand-in apt-get was not asked to install libpng-dev"
  failures=$((failures + 1))
fi
# A later run: nothing to install, nothing to build.
STANDIN_MISSING="" run later-run 0 "$program_out" ""
# The install fails: say so, run nothing.
STANDIN_MISSING="unifont" STANDIN_APT_STATUS=100 run install-fails nonzero "" \
  "Could not install the Debian packages: unifont"
# The build fails: its errors show on standard error, nothing runs.
echo 'int main() { return undeclared_name; }' >"$tree/main.cpp"
STANDIN_MISSING="" run build-fails nonzero "" "undeclared_name"
echo "$good_program" >"$tree/main.cpp"

exit $((failures > 0))
