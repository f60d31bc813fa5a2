#!/usr/bin/env python3
"""No line that Netrouse adds mixes English words into a Chinese sentence:
the diagnosis's reports of every scenario (the Windows logic's, and the
Linux program's in its namespaces), and the companions' usage, messages
and reports. Names, keys, commands and the machine's own data may stand
in a sentence (tests/words/words.py says which); the checks, notes and
lines whose words the diagnosis's contract fixes are left as they are.

Usage: words_test.py SCENARIO-DIR LINUX-DIR WAKE LISTEN SUMMARY [EMULATOR]
(a folder without reports is skipped there, with status 77 where nothing
was read at all)
"""
import glob
import json
import os
import re
import shutil
import socket
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from words import CHINESE, english_words  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from suite import Suite, skip  # noqa: E402

scenario_dir, linux_dir, wake, listen, summary = sys.argv[1:6]
emulator = sys.argv[6:]
suite = Suite()

# The checks whose title, evidence and advice the diagnosis's contract
# fixes word for word (per card or setting with a name after the prefix).
FIXED_CHECKS = re.compile(r"^(interfaces|active-interface|wake-.*-(support|ipv4|gateway|vlan)|windows-inventory|"
                          r"windows-version|secure-boot|fast-startup|sleep-states|physical-.*|powercfg-programmable-.*|"
                          r"powercfg-armed-.*|bios-setting-.*|bios-wol|standby-power|switch-broadcast|target-mac|"
                          r"target-mac-valid|target-ip|target-vlan|target-subnet|target-broadcast|selected-interface|"
                          r"broadcast|neighbor-mac-match|send-wol)$")
# Of those, the Linux program writes these in its own words.
LINUX_OWN = re.compile(r"^wake-.*-support$")
# Lines of the text report whose layout and words the contract fixes.
FIXED_LINES = re.compile(r"^(Netrouse - 远程开机诊断|主机: |Windows: |网卡与地址:|网卡: 没有匹配到接口|  - .* MAC=|"
                         r"      IP=|      网关=|      VLAN=|      WoL support=|固件: vendor=|  固件 WoL 汇总: |"
                         r"  BIOS 设置: |Windows 电源: |  powercfg |目标:|  MAC=|  接口=|  发送=|诊断结论:|统计: )")
# The two firmware notes the contract fixes (the first two of every report).
FIXED_FIRMWARE_NOTES = 2


def report(where, text, words):
    """One line judged; only a line with English words is printed."""
    if words:
        suite.check(f"{where}: {', '.join(sorted(set(words)))}", False, text[:300])
    else:
        suite.passed += 1


def data_strings(doc):
    """The machine's data in a document: every string without Chinese
    outside the checks (names, descriptions, values, paths)."""
    out = set()

    def walk(value, key=""):
        if key == "checks":
            return
        if isinstance(value, dict):
            for k, v in value.items():
                walk(v, k)
        elif isinstance(value, list):
            for v in value:
                walk(v, key)
        elif isinstance(value, str) and value and not CHINESE.search(value):
            out.add(value)

    walk(doc)
    # Longest first, so that a name is removed before a word inside it.
    return sorted(out, key=len, reverse=True)


def without(text, data):
    """The text with each datum taken out where it stands as a whole."""
    for d in data:
        if len(d) > 1 and d in text:
            text = re.sub(r"(?<![\w./\\-])" + re.escape(d) + r"(?![\w./\\=-])", " ", text)
    return text


def check_sentence(where, text, data):
    for line in text.splitlines():
        report(where, line, english_words(without(line, data)))


def check_report(name, text, doc):
    linux = doc.get("host", {}).get("os") == "linux" and "linux" in doc
    data = data_strings(doc)
    fixed_titles = set()
    for c in doc.get("checks", []):
        fixed = FIXED_CHECKS.match(c["id"]) and not (linux and LINUX_OWN.match(c["id"]))
        if fixed:
            fixed_titles.add(c["title"])
            continue
        for field in ("title", "evidence", "action"):
            check_sentence(f"{name}: check {c['id']} {field}", c.get(field, ""), data)
    if linux:
        for i in doc.get("interfaces") or []:
            for d in i["wake"].get("details", []):
                check_sentence(f"{name}: {i['name']} wake details", d, data)
            check_sentence(f"{name}: {i['name']} VLAN note", i["vlan"].get("note", ""), data)
        for n in (doc["firmware"].get("notes") or [])[FIXED_FIRMWARE_NOTES:]:
            check_sentence(f"{name}: firmware note", n, data)
        for card in doc["linux"]["interfaces"]:
            for o in card.get("owners", []):
                check_sentence(f"{name}: {card['name']} owner note", o.get("note", ""), data)
    # The lines of the text alone: all but the fixed layout, the check
    # blocks (judged above from the document) and the steps that quote a
    # check; the headings and the companions' runs of the next steps are ours.
    fixed_notes = [n[:12] for n in (doc["firmware"].get("notes") or [])[:FIXED_FIRMWARE_NOTES]]
    in_block = False
    for line in text.splitlines():
        # The fixed layout; the firmware notes the contract fixes; the wake
        # details (the contract's on Windows, judged from the document on
        # Linux). Their continuation lines go with them.
        if (FIXED_LINES.match(line) or line.startswith("      说明: ")
                or (line.startswith("  固件说明: ") and any(line[8:].startswith(n) for n in fixed_notes))):
            in_block = True
            continue
        step = re.match(r"^    (?:\d+\. |\[ \] )(.*?)(?:：|$)", line)
        if line.startswith("  [") or step:
            in_block = True
            if step and step.group(1) not in fixed_titles:
                check_sentence(f"{name}: next step", line, data)
            continue
        if in_block and re.match(r"^ {6,}(?!确认方法|说明: )", line):
            continue  # the check's or the step's continuation, advice and files
        in_block = False
        check_sentence(f"{name}: text", line, data)


reports = 0
for folder in (scenario_dir, linux_dir):
    for txt in sorted(glob.glob(os.path.join(folder, "*.txt"))):
        path = txt[:-4] + ".json"
        if not os.path.exists(path):
            continue
        with open(txt, encoding="utf-8") as f:
            text = f.read()
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        check_report(os.path.basename(txt), text, doc)
        reports += 1


def run(program, args, timeout=60):
    program = program if isinstance(program, list) else [program]
    p = subprocess.run(emulator + program + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=timeout)
    return p.stdout.decode(errors="replace") + p.stderr.decode(errors="replace")


# The companions: usage, every kind of refusal, and what a run prints where
# it sends nothing (a dry run, a listener that hears nothing).
companion_runs = [
    (wake, ["--help"]), (wake, []), (wake, ["x", "--count", "0"]), (wake, ["x", "--count", "x"]),
    (wake, ["x", "--jsno"]), (wake, ["x", "--ip", "10.0.0.1/33"]), (wake, ["x", "--wait", "5"]),
    (wake, ["x", "--check", "tcp:22", "--ip", "10.0.0.1"]), (wake, ["x", "--probe"]),
    (wake, ["x", "--password", "1"]), (wake, ["nosuchname"]), (wake, ["ff:ff:ff:ff:ff:ff"]),
    (wake, ["--ip", "255.255.255.255", "00:11:22:33:44:55"]),
    (wake, ["--dry-run", "--ip", "127.0.0.1", "--interface", "lo", "00:11:22:33:44:55"]),
    (wake, ["--dry-run", "--ip", "203.0.113.7/24", "--ipv6", "00:11:22:33:44:55"]),
    (wake, ["--dry-run", "--interface", "nosuchcard", "00:11:22:33:44:55"]),
    # Sent over loopback only: the result lines, and a target that answers at once.
    (wake, ["--ip", "127.0.0.1", "--interface", "lo", "--ports", "47393", "00:11:22:33:44:55"]),
    (wake, ["--ip", "127.0.0.1", "--interface", "lo", "--ports", "47393", "--wait", "2", "00:11:22:33:44:55"]),
    (wake, ["--probe", "--dry-run", "--ip", "127.0.0.1", "00:11:22:33:44:55"]),
    (listen, ["--help"]), (listen, ["--ports", "0"]), (listen, ["--mac", "x"]), (listen, ["--append"]),
    (listen, ["9"]), (listen, ["--timeout", "-1"]), (listen, ["--timeout", "1", "--ports", "47391"]),
    (listen, ["--probe", "--timeout", "1", "--ports", "47392"]),
    (summary, ["--help"]), (summary, []), (summary, ["--html="]), (summary, ["/nonexistent/netrouse"]),
    # The system's own errors, in the words a person reads.
    (listen, ["--timeout", "1", "--output", "/nonexistent/netrouse/x.jsonl"]),
    (summary, ["--html", "/nonexistent/netrouse/x.html", "/nonexistent/netrouse"]),
]
if not emulator and hasattr(os, "geteuid") and os.geteuid() == 0 and shutil.which("setpriv"):
    nobody = ["setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups", "--inh-caps=-all"]
    companion_runs += [(nobody + [summary], ["/root"]),
                       (nobody + [wake], ["--raw", "--interface", "lo", "--ports", "47394", "00:11:22:33:44:55"])]
# What the reports hold is data in the summary's table (a cut cell ends in
# "…", mid-word); so is what the command line gave.
documents = sorted(glob.glob(os.path.join(scenario_dir, "*.json")))
table_data = set()
for path in documents:
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    table_data.update(data_strings(doc))
    for c in doc.get("checks", []):
        table_data.update(c.get(k, "") for k in ("id", "title", "evidence", "action"))
table_data = sorted((d for d in table_data if d), key=len, reverse=True)
companion_runs.append((summary, documents))
for program, args in companion_runs:
    name = os.path.basename(program[-1] if isinstance(program, list) else program) + " " + \
        " ".join(os.path.basename(a) for a in args)[:80]
    text = run(program, args)
    # The cards' names are this machine's data too.
    cards = {name for _, name in socket.if_nameindex()}
    data = sorted(set(args) | cards | set(table_data if program == summary else []), key=len, reverse=True)
    check_sentence(name, "\n".join(l for l in text.splitlines() if "…" not in l), data)

if reports == 0:
    skip("no reports (the scenarios did not run)")
suite.finish(f"{reports} reports and {len(companion_runs)} companion runs read")
