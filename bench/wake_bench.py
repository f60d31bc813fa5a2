#!/usr/bin/env python3
"""netrouse-wake between two network namespaces over a veth pair:
1. a burst of 1,000 magic packets (10 ports x --count 100, no interval):
   packets per second from the program's start to its exit, every one
   counted on the other side;
2. --wait against a stand-in machine that takes its address after its
   packet came: the time from the first echo reply reaching the sender's
   card to the program's exit (goal: under 50 ms), median of RUNS.

Usage: wake_bench.py WAKE [RUNS]    (as root: it makes namespaces)
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

wake = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
here = os.path.dirname(os.path.abspath(__file__))
tests = os.path.join(here, "..", "tests", "wake")
mac = "02:00:00:00:48:20"
if os.geteuid() != 0 or not shutil.which("ip"):
    print("SKIP: the wake bench needs root and iproute2 for its network namespaces")
    sys.exit(0)
ns, peer = f"nrwbench-{os.getpid()}", f"nrwbench-{os.getpid()}-t"
in_ns, in_peer = ["ip", "netns", "exec", ns], ["ip", "netns", "exec", peer]

# The sender's side: when the first ICMP echo reply came in on its card.
FIRST_REPLY = """
import socket, sys, time
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0800))
s.bind(("send0", 0))
print("ready", flush=True)
while True:
    frame, info = s.recvfrom(65536)
    if info[2] != 4 and len(frame) > 34 and frame[23] == 1 and frame[14 + (frame[14] & 15) * 4] == 0:
        print(time.monotonic(), flush=True)
        break
"""


def ip(*args):
    subprocess.run(["ip", *args], check=True)


try:
    ip("netns", "add", ns)
    ip("netns", "add", peer)
    ip("-n", ns, "link", "add", "send0", "type", "veth", "peer", "name", "wake0", "netns", peer)
    ip("-n", peer, "link", "set", "wake0", "address", mac)
    ip("-n", ns, "addr", "add", "10.48.0.5/24", "dev", "send0")
    for n, dev in ((ns, "send0"), (peer, "wake0"), (ns, "lo"), (peer, "lo")):
        ip("-n", n, "link", "set", dev, "up")

    # 1. The burst.
    frames = os.path.join(tempfile.mkdtemp(prefix="netrouse-wbench-"), "frames.jsonl")
    capture = subprocess.Popen(in_peer + [sys.executable, os.path.join(tests, "capture.py"), frames],
                               stdout=subprocess.PIPE)
    capture.stdout.readline()
    ports = ",".join(str(p) for p in range(40001, 40011))
    # Timed inside the namespace, so that `ip netns exec` is not counted.
    timed = ("import json,subprocess,sys,time; t=time.monotonic(); p=subprocess.run(sys.argv[1:],stdout=subprocess.PIPE);"
             "print(json.dumps({'took':time.monotonic()-t,'out':p.stdout.decode()}))")
    p = subprocess.run(in_ns + [sys.executable, "-c", timed, wake, "--ports", ports, "--count", "100", "--interval",
                                "0", "--interface", "send0", "--json", mac], stdout=subprocess.PIPE, check=True)
    result = json.loads(p.stdout)
    took = result["took"]
    time.sleep(0.5)
    capture.kill()
    capture.wait()
    with open(frames) as f:
        arrived = sum(1 for line in f if 40001 <= json.loads(line).get("port", 0) <= 40010)
    shutil.rmtree(os.path.dirname(frames), ignore_errors=True)
    sent = sum(s["count"] for s in json.loads(result["out"])["sent"])
    print(f"wake burst: {sent} packets sent, {arrived} arrived, {took * 1000:.1f} ms from start to exit, "
          f"{sent / took:.0f} packets/s")

    # 2. From the answer to the exit.
    delays = []
    for _ in range(runs):
        subprocess.run(in_peer + ["ip", "addr", "flush", "dev", "wake0"], check=True)
        subprocess.run(in_ns + ["ip", "neigh", "flush", "dev", "send0"], check=True)
        machine = subprocess.Popen(in_peer + [sys.executable, os.path.join(tests, "standin_machine.py"), "wake0", mac,
                                              "10.48.0.20/24", "0.3"], stdout=subprocess.PIPE)
        machine.stdout.readline()
        reply = subprocess.Popen(in_ns + [sys.executable, "-c", FIRST_REPLY], stdout=subprocess.PIPE)
        reply.stdout.readline()
        proc = subprocess.Popen(in_ns + [wake, "--ip", "10.48.0.20", "--wait", "30", "--json", mac],
                                stdout=subprocess.PIPE)
        out = proc.communicate()[0]
        exited = time.monotonic()
        answered = float(reply.communicate(timeout=10)[0].decode().strip())
        machine.kill()
        machine.wait()
        doc = json.loads(out)
        if doc.get("result") != "woke":
            print("wake answer: the target did not wake in the bench:", doc)
            sys.exit(1)
        delays.append((exited - answered) * 1000)
    print(f"wake answer to exit: median {statistics.median(delays):.1f} ms over {runs} runs "
          f"(min {min(delays):.1f}, max {max(delays):.1f}; goal under 50 ms)")
finally:
    subprocess.run(["ip", "netns", "del", ns], stderr=subprocess.DEVNULL)
    subprocess.run(["ip", "netns", "del", peer], stderr=subprocess.DEVNULL)
