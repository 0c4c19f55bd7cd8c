#!/usr/bin/env bash
# Runs one headless script and compares what the program prints with the expected output.
# Usage: check-script.sh PROGRAM SCRIPT.zs
# Expects SCRIPT.out; SCRIPT.status holds the exit status if it is not 0, and SCRIPT.args any
# further options for the program.
set -u
bin=$1
script=$2
# The program is run from the script's folder, so a relative name is made absolute first.
case $bin in */*) bin=$(realpath "$bin") ;; esac
base=${script%.zs}
expected_status=0
[ -f "$base.status" ] && expected_status=$(cat "$base.status")
args=()
[ -f "$base.args" ] && read -r -a args <"$base.args"
got=$(mktemp)
trap 'rm -f "$got"' EXIT
(cd "$(dirname "$script")" && "$bin" --headless "${args[@]}" --script "$(basename "$script")") >"$got" 2>&1 </dev/null
status=$?
if ! cmp -s "$got" "$base.out"; then
  echo "output differs from $base.out:"
  diff "$got" "$base.out" | head -n 40
  exit 1
fi
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"
  exit 1
fi
