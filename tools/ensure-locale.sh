#!/bin/sh
# Makes sure the locale LANG.CHARSET exists (root: it is generated). The
# Windows build's tests run Wine in Chinese (zh_CN.UTF-8), where Windows
# tools write code page 936; without the locale Wine falls back to a code
# page that cannot show the interface names.
# Usage: ensure-locale.sh LANG CHARSET
lang=$1
charset=$2
want=$(echo "$lang.$charset" | tr 'A-Z' 'a-z' | tr -d '-')
locale -a 2>/dev/null | tr 'A-Z' 'a-z' | tr -d '-' | grep -qx "$want" && exit 0
if [ "$(id -u)" != 0 ]; then
  echo "missing locale $lang.$charset (run as root, or: localedef -i $lang -f $charset $lang.$charset)" >&2
  exit 1
fi
echo "generating locale $lang.$charset"
localedef -i "$lang" -f "$charset" "$lang.$charset"
