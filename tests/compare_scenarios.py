#!/usr/bin/env python3
"""Compares the scenario documents of two builds. Left out: the time, the
host identity, and what each system reports of itself beyond the scenario
(interface flags and MTU, and the order of an interface's addresses).

Usage: compare_scenarios.py HOST-DIR WINDOWS-DIR
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from suite import skip  # noqa: E402

host_dir, windows_dir = sys.argv[1], sys.argv[2]
if not os.path.isdir(host_dir) or not os.path.isdir(windows_dir):
    skip("the scenarios did not run in both builds (network namespaces needed)")


def normal(doc):
    doc.pop("generated_at", None)
    for key in ("hostname", "os", "arch"):
        doc["host"].pop(key, None)
    for ifc in doc.get("interfaces") or []:
        ifc.pop("flags", None)
        ifc.pop("mtu", None)
        if ifc.get("addresses") is not None:
            ifc["addresses"].sort(key=lambda a: a["cidr"])
    return doc


names = sorted(n for n in os.listdir(host_dir) if n.endswith(".json"))
passed = failed = 0
for name in names:
    other = os.path.join(windows_dir, name)
    if not os.path.exists(other):
        print(f"FAIL: {name} is missing from the Windows build")
        failed += 1
        continue
    a = normal(json.load(open(os.path.join(host_dir, name), encoding="utf-8")))
    b = normal(json.load(open(other, encoding="utf-8")))
    if a == b:
        passed += 1
    else:
        failed += 1
        print(f"FAIL: {name} differs")
        for key in a:
            if a.get(key) != b.get(key):
                print(f"  {key}:\n    host:    {json.dumps(a.get(key), ensure_ascii=False)[:600]}\n"
                      f"    windows: {json.dumps(b.get(key), ensure_ascii=False)[:600]}")
if not names:
    print("FAIL: no scenario documents")
    failed += 1
print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
