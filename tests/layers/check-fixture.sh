#!/bin/sh
# Runs the layer check on a small tree whose files break the table in known places, and
# passes only if the check fails (status 1) naming exactly those includes (fixture/expected.txt).
here=$(dirname "$0")
out=$(python3 "$here/check-layers.py" "$here/fixture" "$here/allowed.txt")
status=$?
if [ "$status" -ne 1 ]; then
  echo "the layer check ended with status $status on the fixture, not 1"
  exit 1
fi
printf '%s\n' "$out" | diff "$here/fixture/expected.txt" - || exit 1
