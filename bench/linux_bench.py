#!/usr/bin/env python3
"""The Linux diagnosis on 1, 4 and 16 interfaces, against one
`ip -json address show` on the same network namespace: one process that
reads the same kernel tables. Each machine is a namespace with that many
veth cards (their peers in a second namespace), plus lo. Figures are
medians of RUNS runs; the goal is a wall-time ratio of at most 3.

Usage: linux_bench.py BUILD-DIR [RUNS]    (as root)
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

build = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
program = os.path.join(build, "netrouse")
spawner = os.path.join(build, "bench_spawner")
GOAL = 3.0


def sh(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def measure(ns, argv):
    """Wall seconds and peak RSS (KiB) of one program in the namespace."""
    run = subprocess.run(["ip", "netns", "exec", ns, spawner, "--measure", *argv],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    lines = run.stdout.decode(errors="replace").strip().splitlines()
    if run.returncode != 0 or not lines:
        raise SystemExit(f"{argv} failed: {run.stderr.decode(errors='replace')}")
    figures = json.loads(lines[-1])
    if figures["status"] != 0:
        raise SystemExit(f"{argv} ended with status {figures['status']}")
    return figures["wall"], figures["maxrss_kib"]


def main():
    if os.geteuid() != 0 or not shutil.which("ip"):
        print("SKIP: the benchmark needs root and iproute2 for its network namespaces")
        return 0
    ip = shutil.which("ip")
    rows = []
    for count in (1, 4, 16):
        ns, peer = f"nrlbench-{os.getpid()}-{count}", f"nrlbench-{os.getpid()}-{count}-t"
        try:
            sh("ip", "netns", "add", ns)
            sh("ip", "netns", "add", peer)
            sh("ip", "-n", ns, "link", "set", "lo", "up")
            for i in range(count):
                sh("ip", "-n", ns, "link", "add", f"bench{i}", "type", "veth", "peer", "name", f"peer{i}",
                   "netns", peer)
                sh("ip", "-n", ns, "addr", "add", f"10.{i}.0.5/24", "dev", f"bench{i}")
                sh("ip", "-n", ns, "link", "set", f"bench{i}", "up")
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
            subprocess.run(["ip", "netns", "del", ns], stderr=subprocess.DEVNULL)
            subprocess.run(["ip", "netns", "del", peer], stderr=subprocess.DEVNULL)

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
