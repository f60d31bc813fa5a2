#!/usr/bin/env python3
"""The PowerShell scripts under contrib/ as the JSON array check.mjs
reads: each must parse with the PowerShell grammar."""
import glob
import json
import os
import sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
scripts = sorted(glob.glob(os.path.join(root, "contrib", "**", "*.ps1"), recursive=True))
if not scripts:
    sys.exit("no scripts under contrib/")
json.dump([{"name": os.path.relpath(p, root), "script": open(p, encoding="utf-8").read()} for p in scripts], sys.stdout)
