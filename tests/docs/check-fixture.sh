#!/bin/sh
# Runs the check of the script lines with a manual page that leaves out a line, a key and an
# escape and names a line the parser does not take, and passes only if the check fails
# (status 1) naming exactly those (fixture/expected.txt).
here=$(dirname "$0")
root=$here/../..
out=$(python3 "$here/check-docs.py" "$root" lines --manual tests/docs/fixture/zorbling.6)
status=$?
if [ "$status" -ne 1 ]; then
  echo "the check of the script lines ended with status $status on the fixture, not 1"
  printf '%s\n' "$out"
  exit 1
fi
printf '%s\n' "$out" | diff "$here/fixture/expected.txt" - || exit 1
