#!/usr/bin/env python3
"""A burst for the listener: 10,000 magic packets for its card, from a
second network namespace over a veth pair (a packet this machine sends
itself proves nothing and is not counted), written as fast as a sender
can; the listener must count every one, or say how many the kernel
dropped. Prints the listener's CPU time per packet.

With --raw the packet socket listens too: every datagram is counted once,
as received (by the socket, or only by the packet socket when the socket's
queue overflowed) or as dropped, and received + dropped must equal what was
sent, less what the kernel dropped before any socket (its backlog, from
/proc/net/softnet_stat, shown).

Usage: listen_burst.py LISTENER [PACKETS] [--raw]    (as root: it makes namespaces)
"""
import json
import os
import shutil
import subprocess
import sys
import time

args = [a for a in sys.argv[1:] if a != "--raw"]
raw = "--raw" in sys.argv[1:]
listener = os.path.abspath(args[0])
count = int(args[1]) if len(args) > 1 else 10000
port = 47999
mac = "02:00:00:00:47:99"
if os.geteuid() != 0 or not shutil.which("ip"):
    print("SKIP: the burst needs root and iproute2 for its network namespaces")
    sys.exit(0)
ns, peer = f"nrburst-{os.getpid()}", f"nrburst-{os.getpid()}-t"


def ip(*args):
    subprocess.run(["ip", *args], check=True)


def backlog_drops():
    """The kernel's drops before any socket (input backlog), all CPUs."""
    total = 0
    with open("/proc/net/softnet_stat") as f:
        for line in f:
            total += int(line.split()[1], 16)
    return total


try:
    ip("netns", "add", ns)
    ip("netns", "add", peer)
    ip("-n", ns, "link", "add", "send0", "type", "veth", "peer", "name", "listen0", "netns", peer)
    ip("-n", peer, "link", "set", "listen0", "address", mac)
    ip("-n", ns, "addr", "add", "10.47.0.5/24", "dev", "send0")
    ip("-n", peer, "addr", "add", "10.47.0.20/24", "dev", "listen0")
    for n, dev in ((ns, "send0"), (peer, "listen0"), (ns, "lo"), (peer, "lo")):
        ip("-n", n, "link", "set", dev, "up")
    proc = subprocess.Popen(["ip", "netns", "exec", peer, listener, "--json", "--ports", str(port), "--count",
                             str(count), "--timeout", "20" if raw else "60"] + (["--raw"] if raw else []),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:  # until its socket is bound
        table = subprocess.run(["ip", "netns", "exec", peer, "cat", "/proc/net/udp"], stdout=subprocess.PIPE).stdout
        if (":%04X " % port).encode() in table:
            break
        time.sleep(0.02)
    if raw:
        time.sleep(0.5)  # the packet socket opens after the UDP ones
    before = backlog_drops()
    payload = "ff" * 6 + mac.replace(":", "") * 16
    sent = subprocess.run(["ip", "netns", "exec", ns, sys.executable, "-c",
                           "import socket,sys,time; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM);"
                           "p=bytes.fromhex(sys.argv[1]); a=('10.47.0.20',int(sys.argv[2])); t=time.monotonic()\n"
                           "for _ in range(int(sys.argv[3])): s.sendto(p,a)\n"
                           "print(time.monotonic()-t)", payload, str(port), str(count)],
                          stdout=subprocess.PIPE, check=True)
    sent_in = float(sent.stdout.decode().strip())
    out = proc.stdout.read()  # until the listener ends (its --timeout bounds it)
    # The listener's own CPU time: the sender and ip are children too.
    _, wait_status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(wait_status)
    summary = json.loads(out.decode().splitlines()[-1])
    cpu = usage.ru_utime + usage.ru_stime
    if raw:
        backlog = backlog_drops() - before
        received, dropped = summary["received"], summary.get("dropped", 0)
        print("| --raw: packets sent | sent in s | received | of them only by the packet socket | dropped | "
              "dropped before any socket | packet socket's drops | status | listener CPU s |")
        print("|---|---|---|---|---|---|---|---|---|")
        print(f"| {count} | {sent_in:.3f} | {received} | {summary.get('queue_full', 0)} | {dropped} | {backlog} "
              f"| {summary.get('frames_dropped', 0)} | {proc.returncode} | {cpu:.3f} |")
        ok = received + dropped + backlog == count
        if not ok:
            print(f"received + dropped + backlog = {received + dropped + backlog}, not {count}")
    else:
        print("| packets sent | sent in s | counted | dropped by the kernel | status | listener CPU s | CPU µs per packet |")
        print("|---|---|---|---|---|---|---|")
        print(f"| {count} | {sent_in:.3f} | {summary['matched']} | {summary.get('dropped', 0)} | {proc.returncode} "
              f"| {cpu:.3f} | {cpu / count * 1e6:.1f} |")
        ok = summary["matched"] == count and proc.returncode == 0
finally:
    for name in (ns, peer):
        subprocess.run(["ip", "netns", "del", name], stderr=subprocess.DEVNULL)
sys.exit(0 if ok else 1)
