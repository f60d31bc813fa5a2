#!/bin/sh
# Runs a Windows program under Wine, in the project's own Wine prefix and
# without Wine's debug chatter on standard error.
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX="${WINEPREFIX:-$here/../build/wineprefix}"
export WINEDEBUG=-all
for w in wine64 wine /usr/lib/wine/wine64; do
  if command -v "$w" >/dev/null 2>&1; then exec "$w" "$@"; fi
done
echo "wine-run.sh: Wine is not installed" >&2
exit 127
