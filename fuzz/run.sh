#!/bin/sh
# Runs every fuzz target: first over its kept regression inputs, then for
# SECONDS seconds from its seeds. Usage: run.sh BUILD-DIR SECONDS
set -u
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
failed=0
passed=0
for source in "$here"/fuzz_*.cpp; do
  target=$(basename "$source" .cpp)
  bin="$build/$target"
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  seeds="$here/seeds/$target"
  regressions="$here/regressions/$target"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    if ! "$bin" "$regressions"/* >"$build/$target.regressions.log" 2>&1; then
      echo "FAIL: $target on a kept regression input (see $build/$target.regressions.log)"
      failed=$((failed + 1))
      continue
    fi
  fi
  dirs="$corpus"
  [ -d "$seeds" ] && dirs="$dirs $seeds"
  # shellcheck disable=SC2086
  if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -artifact_prefix="$build/$target-" $dirs >"$build/$target.log" 2>&1; then
    echo "ok: $target ($(grep -c '' "$build/$target.log") log lines, $(ls "$corpus" | wc -l) corpus entries)"
    passed=$((passed + 1))
  else
    echo "FAIL: $target found a problem; its input is in $build/$target-*; see $build/$target.log"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
