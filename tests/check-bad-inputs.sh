#!/usr/bin/env bash
# Runs every case of bad-inputs.tsv against the program and checks its exit status and the
# start of what it writes to standard error.
# Usage: check-bad-inputs.sh PROGRAM TABLE
set -u
Z=$(realpath "$1")
table=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# The table comes in on descriptor 3 and every case reads an empty standard input, so that no
# case can read the rest of the table and so skip the cases after it.
while IFS=$'\t' read -r -u 3 status message command; do
  [ -z "$status" ] || [ "${status:0:1}" = "#" ] && continue
  dir=$(mktemp -d "$work/case.XXXXXX")
  (
    cd "$dir" || exit 98
    printf 'clock 17\ntype "x"\nwait 3 polls\nstate\n' >ok.zs
    cp ok.zs ok.copy
    { echo 'wait 1 polls'; for _ in $(seq 100); do echo dump; done; } >dumps.zs
    Z=$Z bash -c "$command" 2>"$dir/.err"
  ) >/dev/null </dev/null
  got=$?
  first=$(head -n 1 "$dir/.err")
  ok=1
  [ "$got" = "$status" ] || ok=0
  if [ "$message" = - ]; then
    [ -s "$dir/.err" ] && ok=0
  else
    [ "${first:0:${#message}}" = "$message" ] || ok=0
  fi
  if [ $ok = 0 ]; then
    failed=1
    echo "FAILED: $command"
    echo "  expected status $status and: $message"
    echo "  got      status $got and: $first"
  fi
  rm -rf "$dir"
done 3<"$table"
exit $failed
