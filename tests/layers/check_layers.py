#!/usr/bin/env python3
"""The layer rule over the #include lines: a file in a layer's folder may
include only headers of its own folder and of the folders the layer names,
directly or through them (layers.json, written by CMake from the library
declarations). A test beside the code may also include tests/support. No
"..", and no #if above sys/ outside tests. Every folder with C++ sources is
a declared layer, apart from the test, fuzz and benchmark trees.

Usage: check_layers.py SOURCE-DIR LAYERS-JSON
       check_layers.py --self-test
"""
import json
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
CONDITIONAL = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif)\b", re.M)
NOT_LAYERS = ("tests", "fuzz", "bench", "tools", "build", "dist", "packaging", "cmake", ".git")
SOURCES = (".cpp", ".h", ".inc")


def closure(layers):
    allowed = {}

    def visit(name, seen=()):
        if name in allowed:
            return allowed[name]
        if name in seen:
            raise SystemExit(f"layers.json: a cycle through {name}")
        out = {name}
        for dep in layers[name]:
            out |= visit(dep, seen + (name,))
        allowed[name] = out
        return out

    for name in layers:
        visit(name)
    return allowed


def check(root, layers):
    allowed = closure(layers)
    problems = []
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        if rel == ".":
            dirs[:] = [d for d in dirs if d not in NOT_LAYERS and not d.startswith(".")]
            continue
        dirs[:] = [d for d in dirs if d != "node_modules"]
        sources = [f for f in files if f.endswith(SOURCES)]
        if not sources:
            continue
        if rel not in layers:
            problems.append(f"{rel}/: C++ sources in a folder that is no declared layer")
            continue
        for name in sources:
            path = f"{rel}/{name}"
            text = open(os.path.join(folder, name), encoding="utf-8").read()
            test = name.endswith("_test.cpp")
            for header in INCLUDE.findall(text):
                if ".." in header.split("/"):
                    problems.append(f'{path}: "{header}" climbs out of the tree')
                    continue
                where = os.path.dirname(header)
                if where in allowed[rel] or (test and where == "tests/support"):
                    continue
                problems.append(f'{path}: includes "{header}", which layer {rel} may not use')
            if rel != "sys" and not test and CONDITIONAL.search(text):
                problems.append(f"{path}: #if above sys/ (the operating system is chosen by build files)")
    return problems


def self_test():
    """The check finds what it is for: an upward include, a climb, an
    undeclared folder and an #if above sys/."""
    with tempfile.TemporaryDirectory() as root:
        def put(path, text):
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            open(os.path.join(root, path), "w").write(text)
        put("sys/a.h", "#if X\n#endif\n")
        put("low/b.cpp", '#include "sys/a.h"\n#include "high/c.h"\n#include "../high/c.h"\n#if Y\n#endif\n')
        put("low/b_test.cpp", '#include "tests/support/x.h"\n#ifdef _WIN32\n#endif\n')
        put("high/c.h", '#include "low/b.h"\n#include "sys/a.h"\n')
        put("stray/d.cpp", "")
        found = check(root, {"sys": [], "low": ["sys"], "high": ["low"]})
    want = ['low/b.cpp: includes "high/c.h", which layer low may not use',
            'low/b.cpp: "../high/c.h" climbs out of the tree',
            "low/b.cpp: #if above sys/ (the operating system is chosen by build files)",
            "stray/: C++ sources in a folder that is no declared layer"]
    if sorted(found) != sorted(want):
        print("self-test: the check found\n  " + "\n  ".join(found))
        return 1
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root, layers_json = sys.argv[1], sys.argv[2]
    layers = json.load(open(layers_json))
    problems = check(root, layers)
    for p in problems:
        print("FAIL: " + p)
    if problems:
        return 1
    if self_test():
        return 1
    print(f"ok: {len(layers)} layers, no include points up")
    return 0


sys.exit(main())
