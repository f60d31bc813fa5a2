#!/bin/sh
# --version on every program: one line on standard output (name, version,
# build day, target system), nothing on standard error, status 0.
# Usage: version_test.sh VERSION PLATFORM PROGRAM... [-- EMULATOR]
version=$1
platform=$2
shift 2
programs=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do programs="$programs $1"; shift; done
[ "$1" = "--" ] && shift
emulator=${1:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
passes=0
check() {  # check NAME CONDITION-RESULT
  if [ "$2" = 0 ]; then passes=$((passes + 1)); else
    failures=$((failures + 1))
    echo "FAIL: $1"
  fi
}
for program in $programs; do
  name=$(basename "$program" .exe)
  for arg in --version -version; do
    if [ -n "$emulator" ]; then "$emulator" "$program" "$arg"; else "$program" "$arg"; fi >"$tmp/out" 2>"$tmp/err" </dev/null
    status=$?
    check "$name $arg status" $([ "$status" = 0 ]; echo $?)
    check "$name $arg stderr empty" $([ ! -s "$tmp/err" ]; echo $?)
    check "$name $arg one line" $([ "$(wc -l <"$tmp/out")" = 1 ]; echo $?)
    line=$(tr -d '\r' <"$tmp/out")
    check "$name $arg: $line" $(printf '%s\n' "$line" |
      grep -Eqx "$name $version（构建于 [0-9]{4}-[0-9]{2}-[0-9]{2}，目标系统 $platform/amd64）"; echo $?)
  done
done
echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
