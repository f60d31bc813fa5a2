#!/usr/bin/env python3
"""Every machine of the evidence corpus (this folder), replayed by this
version: the report its own run gave, but for the member that names the
file. A machine an admin sent is one copy away (tools/evidence_corpus.py).

Usage: corpus_test.py NETROUSE CORPUS-DIR [windows] [EMULATOR]
(with "windows", only the Windows machines: the Windows program replays
its own system's evidence)
"""
import glob
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from suite import Suite, skip  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "schema"))
from validate import report_problems  # noqa: E402

netrouse, corpus = sys.argv[1], sys.argv[2]
windows_only = sys.argv[3:4] == ["windows"]
emulator = sys.argv[4:] if windows_only else sys.argv[3:]
files = sorted(glob.glob(os.path.join(corpus, "*.evidence")))
if not files:
    skip("no evidence in " + corpus)
suite = Suite()
for evidence in files:
    name = os.path.basename(evidence)[:-len(".evidence")]
    with open(evidence, encoding="utf-8") as f:
        system = json.loads(f.read()).get("system")
    if windows_only and system != "windows":
        continue
    shown = ("Z:" + os.path.abspath(evidence).replace("/", "\\")) if emulator else evidence
    run = subprocess.run(emulator + [netrouse, "--replay", shown, "--json"], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    with open(os.path.join(corpus, name + ".report.json"), encoding="utf-8") as f:
        want = json.load(f)
    try:
        got = json.loads(run.stdout)
        suite.check(f"{name}: the replay's document holds to the report's schema", not report_problems(got),
                    report_problems(got)[:3])
        replayed_from = got["host"].pop("replayed_from")
    except (ValueError, KeyError) as e:
        suite.check(f"{name} ({system}): replayed", False, (e, run.returncode, run.stderr.decode(errors="replace")))
        continue
    differs = sorted(k for k in set(got) | set(want) if got.get(k) != want.get(k))
    suite.check(f"{name} ({system}): the saved run's report{' (differs in ' + ', '.join(differs) + ')' if differs else ''}",
                got == want and replayed_from["file"] == shown, run.stderr.decode(errors="replace"))
suite.finish(f"{len(files)} machines in the corpus")
