#!/usr/bin/env python3
"""A burst for the listener: 10,000 magic packets on loopback, written as
fast as a sender can; the listener must count every one. Prints the
listener's CPU time per packet.

Usage: listen_burst.py LISTENER [PACKETS]
"""
import json
import os
import resource
import socket
import subprocess
import sys
import time

listener = os.path.abspath(sys.argv[1])
count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
port = 47999
payload = b"\xff" * 6 + bytes.fromhex("001122334455") * 16

before = resource.getrusage(resource.RUSAGE_CHILDREN)
proc = subprocess.Popen([listener, "--json", "--ports", str(port), "--count", str(count), "--timeout", "60"],
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
deadline = time.monotonic() + 10
while time.monotonic() < deadline:  # until its socket is bound
    if any(":%04X " % port in line for line in open("/proc/net/udp")):
        break
    time.sleep(0.02)
sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
start = time.monotonic()
for _ in range(count):
    sender.sendto(payload, ("127.0.0.1", port))
sent_in = time.monotonic() - start
out, err = proc.communicate(timeout=120)
after = resource.getrusage(resource.RUSAGE_CHILDREN)
summary = json.loads(out.decode().splitlines()[-1])
cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
print(f"| packets sent | sent in s | counted | status | listener CPU s | CPU µs per packet |")
print(f"|---|---|---|---|---|---|")
print(f"| {count} | {sent_in:.3f} | {summary['matched']} | {proc.returncode} | {cpu:.3f} | {cpu / count * 1e6:.1f} |")
sys.exit(0 if summary["matched"] == count and proc.returncode == 0 else 1)
