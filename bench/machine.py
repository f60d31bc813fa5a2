"""What the benchmarks share: a machine of N veth cards in a network
namespace, and one run measured by the minimal launcher."""
import json
import subprocess


def sh(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def make_machine(ns, peer, count):
    """Namespace `ns` with lo and `count` veth cards bench0..., addressed
    10.i.0.5/24; their peers live in namespace `peer`, up as well."""
    sh("ip", "netns", "add", ns)
    sh("ip", "netns", "add", peer)
    sh("ip", "-n", ns, "link", "set", "lo", "up")
    for i in range(count):
        sh("ip", "-n", ns, "link", "add", f"bench{i}", "type", "veth", "peer", "name", f"peer{i}",
           "netns", peer)
        sh("ip", "-n", ns, "addr", "add", f"10.{i}.0.5/24", "dev", f"bench{i}")
        sh("ip", "-n", ns, "link", "set", f"bench{i}", "up")
        sh("ip", "-n", peer, "link", "set", f"peer{i}", "up")


def remove_machine(ns, peer):
    for name in (ns, peer):
        subprocess.run(["ip", "netns", "del", name], stderr=subprocess.DEVNULL)


def measure(prefix, spawner, argv, env=None):
    """The launcher's figures for one run of argv, started after the
    command `prefix` (such as "ip netns exec NS"): wall and CPU seconds
    (with the processes it waited for), peak RSS in KiB. A run that failed
    is no measurement, however fast it was."""
    run = subprocess.run([*prefix, spawner, "--measure", *argv], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    lines = run.stdout.decode(errors="replace").strip().splitlines()
    if run.returncode != 0 or not lines:
        raise SystemExit(f"{argv} failed: {run.stderr.decode(errors='replace')}")
    figures = json.loads(lines[-1])
    if figures["status"] != 0:
        raise SystemExit(f"{argv} ended with status {figures['status']}")
    return figures
