#!/usr/bin/env python3
"""Every UDP datagram and EtherType 0x0842 frame that arrives on this
namespace's cards, one JSON line each into the file OUT, until killed.
Prints "ready" once the socket is open. Started inside the namespace (ip
netns exec). A file, not a pipe: a burst must not wait for a reader.

Usage: capture.py OUT
"""
import json
import socket
import struct
import sys
import time

ETH_P_ALL = 0x0003
PACKET_OUTGOING = 4

s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
# Room for a burst of a thousand frames while this script catches up.
SO_RCVBUFFORCE = 33
s.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 16 << 20)
out = open(sys.argv[1], "w", buffering=1)
print("ready", flush=True)
while True:
    frame, (ifname, _proto, pkttype, _hatype, _addr) = s.recvfrom(65536)
    if pkttype == PACKET_OUTGOING or len(frame) < 14:
        continue
    at = time.monotonic()
    dst = frame[0:6].hex(":")
    ethertype = struct.unpack("!H", frame[12:14])[0]
    rec = {"interface": ifname, "dst_mac": dst, "ethertype": ethertype, "at": at}
    body = frame[14:]
    if ethertype == 0x0842:
        rec["payload"] = body.hex()
    elif ethertype == 0x0800 and len(body) >= 20 and body[9] == 17:
        ihl = (body[0] & 0x0F) * 4
        rec["source"] = socket.inet_ntop(socket.AF_INET, body[12:16])
        rec["destination"] = socket.inet_ntop(socket.AF_INET, body[16:20])
        rec["port"] = struct.unpack("!H", body[ihl + 2:ihl + 4])[0]
        rec["payload"] = body[ihl + 8:].hex()
    elif ethertype == 0x86DD and len(body) >= 48 and body[6] == 17:
        rec["source"] = socket.inet_ntop(socket.AF_INET6, body[8:24])
        rec["destination"] = socket.inet_ntop(socket.AF_INET6, body[24:40])
        rec["port"] = struct.unpack("!H", body[42:44])[0]
        rec["payload"] = body[48:].hex()
    else:
        continue
    out.write(json.dumps(rec) + "\n")
