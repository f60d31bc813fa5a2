#!/usr/bin/env python3
"""A router that refuses: on CARD, every TCP SYN for ADDRESS is answered
with an ICMP port-unreachable sent from REFUSER (not from the target), as
a router's or firewall's REJECT does, while the target itself sleeps.
Prints "ready", then a line per refusal. Started inside the namespace.

Usage: icmp_refuser.py CARD ADDRESS REFUSER
"""
import socket
import struct
import sys

card, address, refuser = sys.argv[1], socket.inet_aton(sys.argv[2]), socket.inet_aton(sys.argv[3])


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    total = (total >> 16) + (total & 0xFFFF)
    total += total >> 16
    return ~total & 0xFFFF


s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0800))
s.bind((card, 0))
print("ready", flush=True)
while True:
    frame, info = s.recvfrom(65536)
    if info[2] == socket.PACKET_OUTGOING:
        continue
    ip = frame[14:]
    header = (ip[0] & 0x0F) * 4
    if ip[9] != 6 or ip[16:20] != address:
        continue
    tcp = ip[header:]
    if not tcp[13] & 0x02 or tcp[13] & 0x10:  # SYN, not SYN+ACK
        continue
    quoted = ip[:header + 8]
    icmp = struct.pack("!BBHI", 3, 3, 0, 0) + quoted
    icmp = icmp[:2] + struct.pack("!H", checksum(icmp)) + icmp[4:]
    total = 20 + len(icmp)
    reply = struct.pack("!BBHHHBBH4s4s", 0x45, 0, total, 0, 0, 64, 1, 0, refuser, ip[12:16])
    reply = reply[:10] + struct.pack("!H", checksum(reply)) + reply[12:]
    s.send(frame[6:12] + frame[0:6] + b"\x08\x00" + reply + icmp)
    print("refused", flush=True)
