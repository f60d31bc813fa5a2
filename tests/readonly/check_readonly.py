#!/usr/bin/env python3
"""Runs the program once under strace -f, with stand-ins for every tool,
and fails if the program itself opened a file for writing or created,
renamed, linked or deleted anything. Started tools are followed only up
to their execve: what a tool does afterwards is its own business.

Usage: check_readonly.py PROGRAM STANDIN
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from suite import skip  # noqa: E402

program, standin = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
strace = shutil.which("strace")
if not strace:
    skip("strace is not installed")

tmp = tempfile.mkdtemp(prefix="netrouse-readonly-")
try:
    tools = os.path.join(tmp, "tools")
    os.mkdir(tools)
    answers = {
        "powershell.exe": [{"match": "Out-Section 'vendor-settings'", "stdout": '{"Section":"system","Edition":"Microsoft Windows 11 Pro"}'},
                           {"match": "", "stdout": "Name : x\r\n"}],
        "powercfg": [{"match": "", "stdout": "x\r\n"}],
        "bcdedit": [{"match": "", "stdout": "winload.efi"}],
        "arp": [{"match": "", "stdout": "127.0.0.9  00-11-22-33-44-55  dynamic"}],
    }
    for tool, rules in answers.items():
        shutil.copy(standin, os.path.join(tools, tool))
        stem = os.path.splitext(tool)[0]
        with open(os.path.join(tools, stem + ".json"), "w") as f:
            json.dump({"rules": rules}, f)
    trace = os.path.join(tmp, "trace")
    env = dict(os.environ, PATH=tools)
    watched = ("open,openat,openat2,creat,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,"
               "rmdir,link,linkat,symlink,symlinkat,truncate,mknod,mknodat,execve")
    run = subprocess.run(
        [strace, "-f", "-qq", "-o", trace, "-e", "trace=" + watched, program, "--json",
         "--target-ip", "127.0.0.9", "--target-vlan", "0"],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=tmp)
    if run.returncode not in (0, 1):
        print("program failed:", run.returncode, run.stderr.decode(errors="replace"))
        sys.exit(1)
    json.loads(run.stdout)  # the run itself worked

    main_pid = None
    execed = set()
    bad = []
    started = 0
    write_flags = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND")
    with open(trace) as f:
        for line in f:
            m = re.match(r"(\d+)\s+(\w+)\((.*)", line)
            if not m:
                continue
            pid, call, rest = int(m.group(1)), m.group(2), m.group(3)
            if main_pid is None:
                main_pid = pid
            if pid in execed:
                continue
            if call == "execve":
                if pid != main_pid and "= 0" in rest:
                    execed.add(pid)
                    started += 1
                continue
            if "= -1" in rest:
                continue  # a failed call changed nothing
            if call in ("open", "openat", "openat2"):
                if write_flags.search(rest) and "/dev/null" not in rest:
                    bad.append(line.strip())
            else:
                bad.append(line.strip())
    print(f"{started} tools started")
    for b in bad:
        print("FAIL:", b)
    if started == 0:
        print("FAIL: no tool was started, so the trace proves nothing")
        sys.exit(1)
    print(f"{1 if not bad else 0} passed, {1 if bad else 0} failed")
    sys.exit(1 if bad else 0)
finally:
    shutil.rmtree(tmp, ignore_errors=True)
