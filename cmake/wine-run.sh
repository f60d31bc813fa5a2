#!/bin/sh
# Runs a Windows program under Wine, in the project's own Wine prefix and
# without Wine's debug chatter on standard error. "--stop-server" instead
# stops the prefix's wineserver and waits until it is gone.
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX="${WINEPREFIX:-$here/../build/wineprefix}"
export WINEDEBUG=-all
# Chinese Windows, where the tools write GBK (code page 936) and the
# program's own texts are at home; a test may choose another locale.
export LC_ALL="${NETROUSE_WINE_LOCALE:-zh_CN.UTF-8}"
if [ "${1:-}" = "--stop-server" ]; then
  for s in wineserver /usr/lib/wine/wineserver; do
    if command -v "$s" >/dev/null 2>&1; then
      "$s" -k >/dev/null 2>&1
      "$s" -w >/dev/null 2>&1
      exit 0
    fi
  done
  exit 0
fi
for w in wine64 wine /usr/lib/wine/wine64; do
  if command -v "$w" >/dev/null 2>&1; then exec "$w" "$@"; fi
done
echo "wine-run.sh: Wine is not installed" >&2
exit 127
