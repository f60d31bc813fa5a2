#!/usr/bin/env python3
"""Whole-run benchmark of the host build with 1, 7 and 33 interfaces.

Each machine is a network namespace with that many veth interfaces (their
peers in a second namespace) plus lo, and every Windows tool is an instant
stand-in; the inventory lists every card. For each size the diagnosis runs
RUNS times; then the minimal spawner runs the very same command sequence
(taken from the stand-ins' log), so the diagnosis's own cost shows as a
ratio. The budget: one PowerShell start and at most six processes in all,
counting the powercfg runs that the inventory script starts on Windows
(the stand-in PowerShell starts none).

Usage: bench.py BUILD-DIR [RUNS]    (as root: it makes network namespaces)
"""
import json
import os
import shutil
import statistics
import sys
import tempfile

from machine import make_machine, remove_machine
import machine

build = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
program = os.path.join(build, "netrouse-wintest")  # the Windows evidence, with stand-in tools
standin = os.path.join(build, "standin")
spawner = os.path.join(build, "bench_spawner")

def answers(count):
    """The stand-ins' rules: an inventory whose every section is there and
    lists every card; any other PowerShell query answers too, so that a
    follow-up query would show in the count."""
    lines = [
        {"Section": "adapters", "Adapters": [
            {"Name": f"bench{i}", "Description": f"Intel(R) I210 #{i + 1}", "WakeOnMagicPacket": "Enabled",
             "VlanID": "0"} for i in range(count)]},
        {"Section": "power", **{run: {"Exit": 0, "Lines": ["HID Keyboard Device"]}
                                for run in ("WakeProgrammable", "WakeArmed", "SleepStates", "LastWake")}},
        {"Section": "system", "Edition": "Microsoft Windows 11 Pro", "Version": "10.0.22631", "Build": "22631"},
        {"Section": "firmware", "Manufacturer": "Dell Inc."},
        {"Section": "vendor-settings", "Settings": []},
    ]
    return {
        "powershell.exe": [
            {"match": "Out-Section 'vendor-settings'", "stdout": "\r\n".join(json.dumps(l) for l in lines) + "\r\n"},
            {"match": "", "stdout": "Name : x\r\n"},
        ],
        "powercfg": [{"match": "", "stdout": "HID Keyboard Device\r\n"}],
        "bcdedit": [{"match": "", "stdout": "path \\Windows\\system32\\winload.efi\r\n"}],
    }


def script_runs(log):
    """powercfg runs that the logged PowerShell scripts start on Windows."""
    runs = 0
    for line in open(log):
        call = json.loads(line)
        if call[0] == "powershell":
            runs += call[-1].count("Read-Powercfg @(")
    return runs


def measure(argv, env):
    """Wall seconds, CPU seconds and peak RSS (KiB) of one program run in
    the namespace that the first four words of argv enter."""
    f = machine.measure(argv[:4], spawner, argv[4:], env)
    return f["wall"], f["cpu"], f["maxrss_kib"]


def main():
    if os.geteuid() != 0 or not shutil.which("ip"):
        print("SKIP: the benchmark needs root and iproute2 for its network namespaces")
        return 0
    rows = []
    for count in (1, 7, 33):
        ns, peer = f"nrbench-{os.getpid()}-{count}", f"nrbench-{os.getpid()}-{count}-t"
        tmp = tempfile.mkdtemp(prefix="netrouse-bench-")
        try:
            make_machine(ns, peer, count)
            tools = os.path.join(tmp, "tools")
            os.mkdir(tools)
            for tool, rules in answers(count).items():
                shutil.copy(standin, os.path.join(tools, tool))
                with open(os.path.join(tools, os.path.splitext(tool)[0] + ".json"), "w") as f:
                    json.dump({"rules": rules}, f)
            env = dict(os.environ, PATH=tools)
            log = os.path.join(tools, "standin.log")
            exec_ns = [shutil.which("ip"), "netns", "exec", ns]

            # The program alone, with no tool to start: its own peak memory.
            alone = dict(os.environ, PATH=tmp)
            _, _, own_rss = measure(exec_ns + [program, "--json"], alone)

            results, processes, starts = [], [], []
            for _ in range(runs):
                if os.path.exists(log):
                    os.remove(log)
                results.append(measure(exec_ns + [program, "--json"], env))
                calls = [json.loads(line) for line in open(log)]
                starts.append(sum(1 for c in calls if c[0] == "powershell"))
                processes.append(len(calls) + script_runs(log))
            commands = []
            for line in open(log):
                call = json.loads(line)
                exe = "powershell.exe" if call[0] == "powershell" else call[0]
                commands.append([os.path.join(tools, exe)] + call[1:])
            plan = os.path.join(tmp, "commands.json")
            with open(plan, "w") as f:
                json.dump(commands, f)
            baseline = [measure(exec_ns + [spawner, plan], env) for _ in range(runs)]

            med = lambda values, k: statistics.median(v[k] for v in values)
            rows.append({
                "interfaces": count,
                # Every run the same: the most any of them took.
                "powershell": max(starts),
                "processes": max(processes),
                "wall": med(results, 0), "base_wall": med(baseline, 0),
                "cpu": med(results, 1), "base_cpu": med(baseline, 1),
                "own_rss_kib": own_rss, "tree_rss_kib": max(r[2] for r in results),
            })
        finally:
            remove_machine(ns, peer)
            shutil.rmtree(tmp, ignore_errors=True)

    print(f"median of {runs} runs; base = the minimal spawner running the same commands")
    print("| interfaces | PowerShell starts (budget 1) | processes (budget 6) | wall s | base wall s | wall ratio "
          "| CPU s | base CPU s | own CPU s | own peak RSS MiB | tree peak RSS MiB |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    ok = True
    for r in rows:
        own_cpu = max(0.0, r["cpu"] - r["base_cpu"])
        print(f"| {r['interfaces']} | {r['powershell']} | {r['processes']} | {r['wall']:.3f} | "
              f"{r['base_wall']:.3f} | {r['wall'] / r['base_wall']:.2f} | {r['cpu']:.3f} | "
              f"{r['base_cpu']:.3f} | {own_cpu:.3f} | {r['own_rss_kib'] / 1024:.1f} | "
              f"{r['tree_rss_kib'] / 1024:.1f} |")
        ok &= r["powershell"] <= 1 and r["processes"] <= 6 and r["own_rss_kib"] < 10 * 1024
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
