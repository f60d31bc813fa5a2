#!/usr/bin/env python3
"""A sleeping machine, for netrouse-wake --wait: it watches its card for
a magic packet for its MAC (UDP to any port, or an EtherType 0x0842
frame) and only after one came, and a delay, takes its IP address, so
that from then on it answers. Prints JSON lines: "ready", then
{"woken": t} when the packet came and {"up": t} once the address is on.
Started inside the namespace.

Usage: standin_machine.py CARD MAC ADDRESS/PREFIX DELAY_SECONDS
"""
import json
import socket
import struct
import subprocess
import sys
import time

card, mac, address, delay = sys.argv[1], bytes.fromhex(sys.argv[2].replace(":", "")), sys.argv[3], float(sys.argv[4])
magic = b"\xff" * 6 + mac * 16

s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))
s.bind((card, 0))
print(json.dumps({"ready": time.monotonic()}), flush=True)
while True:
    frame, info = s.recvfrom(65536)
    if info[2] == 4:  # outgoing
        continue
    if magic in frame[14:]:
        break
print(json.dumps({"woken": time.monotonic()}), flush=True)
time.sleep(delay)
subprocess.run(["ip", "addr", "add", address, "dev", card], check=True)
print(json.dumps({"up": time.monotonic()}), flush=True)
time.sleep(120)
