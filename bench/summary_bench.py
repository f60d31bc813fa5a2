#!/usr/bin/env python3
"""netrouse-summary over a fleet of 10,000 documents (copies of the
scenarios' documents, each with its own host name) in one folder per
machine, as an engine fetches them: the wall time for the text table, the
CSV and the HTML page (goal: under 5 s each). Median of RUNS.

Usage: summary_bench.py SUMMARY SCENARIO-JSON-DIR [RUNS]
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

summary, samples = os.path.abspath(sys.argv[1]), sys.argv[2]
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
docs = [json.load(open(os.path.join(samples, n))) for n in sorted(os.listdir(samples)) if n.endswith(".json")]
if not docs:
    print("SKIP: no scenario documents to copy (run make test first)")
    sys.exit(0)
fleet = tempfile.mkdtemp(prefix="netrouse-fleet-")
try:
    size = 0
    for i in range(10000):
        doc = docs[i % len(docs)]
        doc["host"]["hostname"] = f"pc-{i:05d}"
        folder = os.path.join(fleet, f"pc-{i:05d}")
        os.mkdir(folder)
        text = json.dumps(doc, ensure_ascii=False, indent=2)
        size += len(text.encode())
        with open(os.path.join(folder, "report.json"), "w", encoding="utf-8") as f:
            f.write(text)
    rows = []
    for name, extra in (("text", []), ("csv", ["--csv"]), ("html", ["--html", os.path.join(fleet, "x.html")])):
        times = []
        for _ in range(runs):
            if os.path.exists(os.path.join(fleet, "x.html")):
                os.unlink(os.path.join(fleet, "x.html"))
            started = time.monotonic()
            p = subprocess.run([summary] + extra + [fleet], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            times.append(time.monotonic() - started)
            if p.returncode not in (0, 1):
                print("netrouse-summary failed:", p.stderr.decode(errors="replace")[:500])
                sys.exit(1)
        rows.append((name, statistics.median(times)))
    print(f"summary of 10,000 documents ({size / 1e6:.0f} MB): " +
          ", ".join(f"{n} {t:.2f} s" for n, t in rows) + " (goal: under 5 s)")
finally:
    shutil.rmtree(fleet, ignore_errors=True)
