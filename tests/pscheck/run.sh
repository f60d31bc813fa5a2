#!/bin/sh
# Checks the PowerShell scripts the program sends against the PowerShell
# grammar, after making sure the check itself rejects broken quoting; the
# script files as they are; every script against the types Constrained
# Language Mode allows, after making sure that check refuses what that mode
# refuses; then the scripts under contrib/ that admins run themselves.
# Usage: run.sh DUMP-PROGRAM
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$here/node_modules/web-tree-sitter" ]; then
  echo "missing $here/node_modules: run 'make test' (npm ci) first" >&2
  exit 1
fi
"$1" | node "$here/check.mjs" "$here/broken.json" || exit 1
python3 "$here/program_scripts.py" --files | node "$here/check.mjs" || exit 1
"$1" | python3 "$here/program_scripts.py" | node "$here/clm.mjs" "$here/clm-broken.json" || exit 1
python3 "$here/contrib.py" | node "$here/check.mjs"
