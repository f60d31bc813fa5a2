#!/usr/bin/env python3
"""The scripts the program sends, for the Constrained Language Mode check:
the dump on standard input (each prefixed by kPowerShellPrefix, whose
UTF-8 switch is meant to fail harmlessly in that mode, and so is left out
here), and the script files under collect/ as they are. With --files, only
the files (for the grammar check)."""
import glob
import json
import os
import re
import sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
header = open(os.path.join(root, "collect", "windows", "powershell.h"), encoding="utf-8").read()
prefix = json.loads('"' + re.search(r'kPowerShellPrefix =\s*"((?:[^"\\]|\\.)*)"', header).group(1) + '"')

entries = []
if "--files" not in sys.argv:
    for entry in json.load(sys.stdin):
        script = entry["script"]
        if not script.startswith(prefix):
            sys.exit("a script without the PowerShell prefix: " + script[:80])
        entries.append({"name": "sent: " + script[len(prefix):len(prefix) + 60], "script": script[len(prefix):]})
files = sorted(glob.glob(os.path.join(root, "collect", "**", "*.ps1"), recursive=True))
if not files:
    sys.exit("no script files under collect/")
entries += [{"name": os.path.relpath(p, root), "script": open(p, encoding="utf-8").read()} for p in files]
json.dump(entries, sys.stdout)
