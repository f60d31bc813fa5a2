#!/usr/bin/env python3
"""The Windows build's scenarios, saved as evidence under Wine, replayed by
the Linux program: the same documents as the Windows program's own runs
gave (but for the member that names the file).

Usage: replay_elsewhere.py LINUX-NETROUSE WINDOWS-SCENARIO-DIR
"""
import glob
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from suite import Suite, skip  # noqa: E402

netrouse, folder = sys.argv[1], sys.argv[2]
if not os.path.exists(netrouse):
    skip("the Linux build's program is needed beside the Windows one")
saved = sorted(glob.glob(os.path.join(folder, "*.evidence")))
if not saved:
    skip("the Windows scenarios did not run (no evidence in " + folder + ")")
suite = Suite()
for evidence in saved:
    name = os.path.basename(evidence)[:-len(".evidence")]
    run = subprocess.run([netrouse, "--replay", evidence, "--json"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        replayed = json.loads(run.stdout)
        replayed["host"].pop("replayed_from")
        with open(os.path.join(folder, name + ".saved"), encoding="utf-8") as f:
            own = json.load(f)
    except (ValueError, KeyError, OSError) as e:
        suite.check(f"{name}: replayed by the Linux program", False, (e, run.stderr.decode(errors="replace")))
        continue
    suite.check(f"{name}: the Linux program's replay is the Windows program's report", replayed == own,
                (run.returncode, run.stderr.decode(errors="replace")))
suite.finish()
