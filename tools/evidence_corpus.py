#!/usr/bin/env python3
"""The evidence corpus, tests/evidence/: saved runs of machines, each beside
the report its own run gave. make test replays every one with this version
and holds the report equal to the saved run's (tests/evidence/corpus_test.py).

    python3 tools/evidence_corpus.py          # after make test: take the scenarios' evidence anew
    python3 tools/evidence_corpus.py FILE.evidence REPORT.json NAME
                                              # add one machine's file (an admin's)

Taken anew from a make test: every Windows scenario as the Windows program
saved it under Wine (build/windows/scenario-json), and the Linux program's
run in its namespaces (build/host/words-linux). A new version whose rules
judge a saved machine otherwise shows here as a changed report, on purpose.
"""
import glob
import os
import shutil
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
CORPUS = os.path.join(ROOT, "tests", "evidence")


def add(evidence, report, name):
    shutil.copy(evidence, os.path.join(CORPUS, name + ".evidence"))
    os.chmod(os.path.join(CORPUS, name + ".evidence"), 0o644)
    shutil.copy(report, os.path.join(CORPUS, name + ".report.json"))
    print("added", name)


def main():
    os.makedirs(CORPUS, exist_ok=True)
    if len(sys.argv) == 4:
        add(sys.argv[1], sys.argv[2], sys.argv[3])
        return 0
    taken = 0
    for folder, prefix in ((os.path.join(ROOT, "build", "windows", "scenario-json"), "windows-"),
                           (os.path.join(ROOT, "build", "host", "words-linux"), "")):
        for evidence in sorted(glob.glob(os.path.join(folder, "*.evidence"))):
            name = os.path.basename(evidence)[:-len(".evidence")]
            saved = os.path.join(folder, name + ".saved")
            if os.path.exists(saved):
                add(evidence, saved, prefix + name)
                taken += 1
    if not taken:
        print("no evidence found: run make test first", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
