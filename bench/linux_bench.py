#!/usr/bin/env python3
"""The Linux diagnosis on 1, 4, 16 and 33 interfaces, against one
`ip -json address show` on the same network namespace: one process that
reads the same kernel tables. Each machine is a namespace with that many
veth cards (their peers in a second namespace), plus lo. Figures are
medians of RUNS runs; the goal is a wall-time ratio of at most 3.

Usage: linux_bench.py BUILD-DIR [RUNS]    (as root)
"""
import os
import shutil
import statistics
import sys

from machine import make_machine, remove_machine
import machine

build = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
program = os.path.join(build, "netrouse")
spawner = os.path.join(build, "bench_spawner")
GOAL = 3.0


def measure(ns, argv):
    """Wall seconds and peak RSS (KiB) of one program in the namespace."""
    f = machine.measure(["ip", "netns", "exec", ns], spawner, argv)
    return f["wall"], f["maxrss_kib"]


def main():
    if os.geteuid() != 0 or not shutil.which("ip"):
        print("SKIP: the benchmark needs root and iproute2 for its network namespaces")
        return 0
    ip = shutil.which("ip")
    rows = []
    for count in (1, 4, 16, 33):
        ns, peer = f"nrlbench-{os.getpid()}-{count}", f"nrlbench-{os.getpid()}-{count}-t"
        try:
            make_machine(ns, peer, count)
            ours = [measure(ns, [program, "--json"]) for _ in range(runs)]
            base = [measure(ns, [ip, "-json", "address", "show"]) for _ in range(runs)]
            rows.append({
                "interfaces": count,
                "wall": statistics.median(r[0] for r in ours),
                "base": statistics.median(r[0] for r in base),
                "rss": max(r[1] for r in ours),
                "base_rss": max(r[1] for r in base),
            })
        finally:
            remove_machine(ns, peer)

    print(f"Linux diagnosis, median of {runs} runs; base = one `ip -json address show`")
    print("| interfaces | wall ms | base wall ms | ratio | peak RSS MiB | base peak RSS MiB |")
    print("|---|---|---|---|---|---|")
    ok = True
    for r in rows:
        ratio = r["wall"] / r["base"]
        print(f"| {r['interfaces']} | {r['wall'] * 1000:.2f} | {r['base'] * 1000:.2f} | {ratio:.2f} | "
              f"{r['rss'] / 1024:.1f} | {r['base_rss'] / 1024:.1f} |")
        ok &= ratio <= GOAL
    if not ok:
        print(f"over the goal of {GOAL}x")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
