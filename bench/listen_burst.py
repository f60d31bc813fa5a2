#!/usr/bin/env python3
"""A burst for the listener: 10,000 magic packets for its card, from a
second network namespace over a veth pair (a packet this machine sends
itself proves nothing and is not counted), written as fast as a sender
can; the listener must count every one, or say how many the kernel
dropped. Prints the listener's CPU time per packet.

Usage: listen_burst.py LISTENER [PACKETS]    (as root: it makes namespaces)
"""
import json
import os
import shutil
import subprocess
import sys
import time

listener = os.path.abspath(sys.argv[1])
count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
port = 47999
mac = "02:00:00:00:47:99"
if os.geteuid() != 0 or not shutil.which("ip"):
    print("SKIP: the burst needs root and iproute2 for its network namespaces")
    sys.exit(0)
ns, peer = f"nrburst-{os.getpid()}", f"nrburst-{os.getpid()}-t"


def ip(*args):
    subprocess.run(["ip", *args], check=True)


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
                             str(count), "--timeout", "60"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:  # until its socket is bound
        table = subprocess.run(["ip", "netns", "exec", peer, "cat", "/proc/net/udp"], stdout=subprocess.PIPE).stdout
        if (":%04X " % port).encode() in table:
            break
        time.sleep(0.02)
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
    print("| packets sent | sent in s | counted | dropped by the kernel | status | listener CPU s | CPU µs per packet |")
    print("|---|---|---|---|---|---|---|")
    print(f"| {count} | {sent_in:.3f} | {summary['matched']} | {summary.get('dropped', 0)} | {proc.returncode} "
          f"| {cpu:.3f} | {cpu / count * 1e6:.1f} |")
    ok = summary["matched"] == count and proc.returncode == 0
finally:
    for name in (ns, peer):
        subprocess.run(["ip", "netns", "del", name], stderr=subprocess.DEVNULL)
sys.exit(0 if ok else 1)
