#!/usr/bin/env python3
"""netrouse-summary as an administrator uses it, on the documents the
scenarios wrote (one folder per machine, as an engine fetches them) plus
files that are no report: the text, the CSV read back with Python's csv
module, and the HTML page parsed (every element closed, nothing external,
the hostile host name escaped). Both builds (the Windows one under Wine,
with Windows paths).

Usage: summary_test.py SUMMARY SCENARIO-JSON-DIR PLATFORM [EMULATOR]
"""
import base64
import csv
import hashlib
import html.parser
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from suite import Suite, skip  # noqa: E402

summary, samples, platform = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
emulator = sys.argv[4:]
windows = platform == "windows"
suite = Suite()
check = suite.check


def shown(path):
    return ("Z:" + path.replace("/", "\\")) if windows else path


def run(args):
    p = subprocess.run(emulator + [summary] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return p.returncode, p.stdout.decode("utf-8", errors="replace"), p.stderr.decode("utf-8", errors="replace")


docs = sorted(n for n in os.listdir(samples) if n.endswith(".json")) if os.path.isdir(samples) else []
if not docs:
    skip("no scenario documents (the scenarios did not run)")

fleet = tempfile.mkdtemp(prefix="netrouse-summary-")
try:
    machines = []
    for i, name in enumerate(docs):
        doc = json.load(open(os.path.join(samples, name), encoding="utf-8"))
        host = "<b>pc-%02d</b>" % i if i == 0 else "pc-%02d" % i
        doc["host"]["hostname"] = host
        machines.append((host, [c["id"] for c in doc["checks"] if c["status"] == "fail"]))
        os.mkdir(os.path.join(fleet, "pc-%02d" % i))
        with open(os.path.join(fleet, "pc-%02d" % i, "report.json"), "w", encoding="utf-8") as f:
            json.dump(doc, f, ensure_ascii=False, indent=2)
    with open(os.path.join(fleet, "notes.txt"), "w") as f:
        f.write("not a report\n")
    with open(os.path.join(fleet, "listener.jsonl"), "w") as f:
        f.write('{"type":"summary","status":1}\n')

    status, out, err = run([shown(fleet)])
    check("text: status 1 (two files are no report), every machine a row, the others listed",
          status == 1 and all(m in out for m, _ in machines)
          and "notes.txt: 无法解析" in out and "listener.jsonl: 不是 netrouse 的报告" in out
          and f"共 {len(machines)} 台机器" in out, (status, out[-1500:], err))

    status, out, err = run(["--csv", shown(fleet)])
    rows = list(csv.DictReader(io.StringIO(out)))
    by_machine = {r["machine"]: r for r in rows if not r["problem"]}
    check("CSV: one row per file, the failed checks of each machine",
          status == 1 and len(rows) == len(machines) + 2
          and all(by_machine[m]["failed"] == ", ".join(ids) for m, ids in machines)
          and sorted(r["problem"] for r in rows if r["problem"]) == ["foreign", "not-json"], (status, out[:1500]))

    page_path = os.path.join(fleet, "..", os.path.basename(fleet) + ".html")
    status, out, err = run(["--html", shown(page_path), shown(fleet)])
    page = open(page_path, encoding="utf-8").read() if os.path.exists(page_path) else ""

    class Page(html.parser.HTMLParser):
        void = {"meta", "br", "hr", "img", "input", "link"}

        def __init__(self):
            super().__init__()
            self.stack, self.mismatched, self.external, self.cells = [], 0, [], []
            self.scripts, self.policy = [], ""

        def handle_starttag(self, tag, attrs):
            self.external += [v for k, v in attrs if k in ("src", "href")]
            if tag == "meta" and dict(attrs).get("http-equiv") == "Content-Security-Policy":
                self.policy = dict(attrs).get("content", "")
            if tag == "script":
                self.scripts.append("")
            if tag not in self.void:
                self.stack.append(tag)

        def handle_endtag(self, tag):
            if self.stack and self.stack[-1] == tag:
                self.stack.pop()
            else:
                self.mismatched += 1

        def handle_data(self, data):
            if self.stack and self.stack[-1] == "script":
                self.scripts[-1] += data
            if self.stack and self.stack[-1] == "td":
                self.cells.append(data)

    parsed = Page()
    parsed.feed(page)
    check("HTML: well formed, nothing external, the host name shown as text",
          status == 1 and page.startswith("<!DOCTYPE html>") and not parsed.stack and parsed.mismatched == 0
          and not parsed.external and "<b>pc-00</b>" in parsed.cells and "<b>pc-00" not in page,
          (status, err, parsed.stack, parsed.mismatched, parsed.external))
    # The policy lets exactly the page's own script run, named by its hash:
    # an edit of the script without a new hash would leave the table unsortable.
    hashes = ["sha256-" + base64.b64encode(hashlib.sha256(x.encode()).digest()).decode() for x in parsed.scripts]
    check("HTML: the policy allows no inline script but the page's own, by its SHA-256",
          len(hashes) == 1 and f"script-src '{hashes[0]}'" in parsed.policy and "unsafe-inline'" not in
          parsed.policy.split("script-src")[1] and "default-src 'none'" in parsed.policy, (parsed.policy, hashes))
    status, out, err = run(["--html", shown(page_path), shown(fleet)])
    check("HTML: an existing page is not overwritten (status 3)", status == 3 and "不会覆盖" in err, (status, err))
    os.unlink(page_path)
    status, out, err = run([])
    check("no operand: status 2", status == 2 and out == "", (status, err))

    # A table that cannot be written whole (a full disk) is status 4, said.
    with open("/dev/full", "wb") as full:
        p = subprocess.run(emulator + [summary, "--csv", shown(fleet)], stdout=full, stderr=subprocess.PIPE, timeout=300)
    check("standard output on a full disk: status 4, said on standard error",
          p.returncode == 4 and "netrouse-summary: 表格没有完整写出" in p.stderr.decode("utf-8", errors="replace"),
          (p.returncode, p.stderr))
    # A reader that went away (`| head` that ended): an error reported,
    # status 4, never death by SIGPIPE.
    p = subprocess.Popen(emulator + [summary, "--csv", shown(fleet)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    p.stdout.close()
    err = p.stderr.read().decode("utf-8", errors="replace")
    check(f"a reader that went away: status {p.wait(timeout=300)}, said on standard error",
          p.returncode == 4 and "netrouse-summary: 表格没有完整写出" in err, (p.returncode, err))
    # A fleet's saved evidence (netrouse --save-evidence) beside reports:
    # each machine judged again by this version, as --replay judges it; one
    # the build cannot replay (the Windows build and a Linux machine's), and
    # one altered, listed as such.
    corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "evidence")
    evidence_fleet = os.path.join(fleet, "evidence")
    os.mkdir(evidence_fleet)
    saved = sorted(n for n in os.listdir(corpus) if n.endswith(".evidence"))
    for n in saved:
        shutil.copy(os.path.join(corpus, n), evidence_fleet)
    with open(os.path.join(corpus, saved[0]), encoding="utf-8") as f:
        cut = f.read()
    with open(os.path.join(evidence_fleet, "cut.evidence"), "w", encoding="utf-8") as f:
        f.write(cut[:len(cut) // 2])
    status, out, err = run(["--csv", shown(evidence_fleet)])
    rows = list(csv.DictReader(io.StringIO(out)))
    problems = {os.path.basename(r["file"].replace("\\", "/")): r["problem"] for r in rows if r["problem"]}
    replayable = [n for n in saved if not (windows and n.startswith("linux-"))]
    want = {"cut.evidence": "unreplayable"}
    want.update({n: "unreplayable" for n in saved if n not in replayable})
    judged = [r for r in rows if not r["problem"]]
    # Each replayed machine's row is its saved report's.
    expected = {}
    for n in replayable:
        with open(os.path.join(corpus, n[:-len(".evidence")] + ".report.json"), encoding="utf-8") as f:
            report = json.load(f)
        expected[n] = ", ".join(c["id"] for c in report["checks"] if c["status"] == "fail")
    got = {os.path.basename(r["file"].replace("\\", "/")): r["failed"] for r in judged}
    check(f"evidence files: {len(judged)} machines replayed as their reports, the others listed",
          status == 1 and got == expected and problems == want, (status, problems, got, err))
finally:
    shutil.rmtree(fleet, ignore_errors=True)

suite.finish()
