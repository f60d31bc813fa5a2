#!/bin/sh
# Prints, loudly, every check that the last test runs of the given build
# trees skipped (a missing tool, no network namespaces): a skip passes the
# run here, but it is not a pass. (Where CI is set, skips fail instead.)
# Usage: report-skips.sh BUILD-DIR...
skips=""
for dir in "$@"; do
  log="$dir/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || continue
  found=$(grep -h '^SKIP: ' "$log" | sort -u)
  [ -n "$found" ] && skips="$skips$(printf '%s\n' "$found" | sed "s|^|  $dir: |")
"
done
if [ -n "$skips" ]; then
  echo "******************************************************************"
  echo "SKIPPED, so not tested here:"
  printf '%s' "$skips"
  echo "******************************************************************"
fi
exit 0
