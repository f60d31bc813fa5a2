#!/bin/sh
# Runs the test binary's console tests (*InteractiveConsole*) on a pseudo-terminal,
# where Wine gives the Windows build a console to share with its children.
# Usage: console_test.sh [EMULATOR] TEST-BINARY
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
cmd=""
for a in "$@"; do cmd="$cmd '$a'"; done
NETROUSE_CONSOLE_TEST=1 timeout 300 script -q -e -c "$cmd --gtest_filter=*InteractiveConsole* --gtest_color=no" /dev/null \
  </dev/null >"$tmp" 2>&1
status=$?
# The console draws with cursor moves: strip them before reading.
tr -d '\r' <"$tmp" | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' >"$tmp.txt"
cat "$tmp.txt"
passed=$(grep -c 'PASSED' "$tmp.txt")
skipped=$(grep -c 'SKIPPED' "$tmp.txt")
rm -f "$tmp.txt"
[ "$status" = 0 ] && [ "$passed" -gt 0 ] && [ "$skipped" = 0 ]
