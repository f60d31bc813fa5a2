#!/usr/bin/env python3
"""netrouse-relay with 1,000 targets, in a network namespace of its own
(TLS on its loopback, the targets' segment a veth pair):
1. requests per second answered, from 8 client processes with keep-alive:
   one target by name, the list of all 1,000, and wakes (wait 0) from 64
   clients at once across the targets (a wake answers after its three
   rounds, 100 ms apart: 64 at once can be 320 a second at most);
2. the time from a wake request leaving the client to its first magic
   packet on the segment's card, as the kernel stamps it there (the packet
   socket's SO_TIMESTAMPNS): p50 and p99, one request at a time and 32 at
   once. The goal: under 5 ms at p99.
Wakes ask no wait: with a wait, the relay first checks for about a second
whether the target answers already (so that a woke is proof), by design.

Usage: relay_bench.py RELAY    (as root: it makes namespaces)
"""
import http.client
import json
import multiprocessing
import os
import shutil
import socket
import ssl
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

TARGETS = 1000
PORT = 8443
SO_TIMESTAMPNS = 35
ETH_P_ALL = 3
PACKET_OUTGOING = 4


def mac_of(i):
    return bytes([2, 0, 0, 0, i >> 8, i & 255])


def name_of(i):
    return "t%04d" % i


def context():
    # The bench's own relay on the namespace's loopback: the key is not
    # what is measured, so it is not checked.
    c = ssl.create_default_context()
    c.check_hostname = False
    c.verify_mode = ssl.CERT_NONE
    return c


class Client:
    """One keep-alive connection, made anew when the relay closes it (it
    keeps one for 100 requests)."""

    def __init__(self, token):
        self.token, self.conn = token, None

    def ask(self, method, path, body=None):
        for _ in range(3):
            if self.conn is None:
                self.conn = http.client.HTTPSConnection("127.0.0.1", PORT, context=context(), timeout=30)
            try:
                headers = {"Authorization": "Bearer " + self.token}
                if body is not None:
                    headers["Content-Type"] = "application/json"
                self.conn.request(method, path, body=body, headers=headers)
                r = self.conn.getresponse()
                r.read()
                if r.getheader("Connection", "").lower() == "close":
                    self.conn.close()
                    self.conn = None
                return r.status
            except (OSError, http.client.HTTPException):
                self.conn.close()
                self.conn = None
        return 0


def worker(token, kind, seconds, threads, first, results):
    """One client process: `threads` clients asking for `seconds`."""
    counts = []

    def run(k):
        client, n, i = Client(token), 0, first + k
        stop = time.monotonic() + seconds
        while time.monotonic() < stop:
            i = (i + 1) % TARGETS
            if kind == "target":
                status = client.ask("GET", "/v1/targets/" + name_of(i))
            elif kind == "list":
                status = client.ask("GET", "/v1/targets")
            else:
                status = client.ask("POST", "/v1/wake/" + name_of(i), '{"wait":0}')
            n += status == 200
        counts.append(n)

    pool = [threading.Thread(target=run, args=(k * 97,)) for k in range(threads)]
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    results.put(sum(counts))


def throughput(token, kind, processes, threads, seconds=5):
    results = multiprocessing.Queue()
    procs = [multiprocessing.Process(target=worker, args=(token, kind, seconds, threads, p * 131, results))
             for p in range(processes)]
    started = time.monotonic()
    for p in procs:
        p.start()
    total = sum(results.get() for _ in procs)
    for p in procs:
        p.join()
    return total / (time.monotonic() - started)


def magic_target(frame):
    """The MAC a magic packet in the frame wakes: six 0xff, then it 16
    times (past the Ethernet header, whose broadcast address is 0xff too)."""
    where = frame.find(b"\xff" * 6, 14)
    while 0 <= where <= len(frame) - 102:
        mac = bytes(frame[where + 6:where + 12])
        if frame[where + 6:where + 102] == mac * 16:
            return mac
        where = frame.find(b"\xff" * 6, where + 1)
    return None


class FirstPackets:
    """When the first magic packet for each target left the card, as the
    kernel stamped it (CLOCK_REALTIME, nanoseconds)."""

    def __init__(self, card):
        self.s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
        self.s.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        self.s.bind((card, 0))
        self.s.settimeout(0.2)
        self.seen, self.lock, self.running = {}, threading.Lock(), True
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        while self.running:
            try:
                frame, ancillary, _, address = self.s.recvmsg(2048, 64)
            except socket.timeout:
                continue
            if address[2] != PACKET_OUTGOING:
                continue
            at = next((struct.unpack("qq", data[:16]) for level, kind, data in ancillary
                       if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS), None)
            mac = magic_target(frame)
            if at is None or mac is None:
                continue
            with self.lock:
                self.seen.setdefault(mac, at[0] * 1_000_000_000 + at[1])

    def first(self, mac, timeout=2.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if mac in self.seen:
                    return self.seen[mac]
            time.sleep(0.001)
        return None

    def close(self):
        self.running = False
        self.thread.join()
        self.s.close()


def asker(token, chunk, ready, results):
    """One client process: its connection opened (TLS and all) before the
    clock starts, then its wakes one after another, each stamped just
    before it goes. Processes, not threads: a thread waiting for the
    interpreter's lock between its stamp and its send would be counted
    as the relay's time."""
    client = Client(token)
    client.ask("GET", "/v1/targets/" + name_of(chunk[0]))
    ready.wait()
    for i in chunk:
        sent = time.clock_gettime_ns(time.CLOCK_REALTIME)
        status = client.ask("POST", "/v1/wake/" + name_of(i), '{"wait":0}')
        results.put((i, sent, status))
    results.put(None)


def latencies(token, packets, indices, clients):
    """ms from each wake request leaving to its target's first packet, on
    connections already open, from `clients` at once."""
    ready, results = multiprocessing.Barrier(clients), multiprocessing.Queue()
    procs = [multiprocessing.Process(target=asker, args=(token, indices[k::clients], ready, results))
             for k in range(clients)]
    for p in procs:
        p.start()
    out, statuses, ended = [], {}, 0
    while ended < clients:
        item = results.get()
        if item is None:
            ended += 1
            continue
        i, sent, status = item
        statuses[status] = statuses.get(status, 0) + 1
        first = packets.first(mac_of(i))
        if status == 200 and first:
            out.append((first - sent) / 1e6)
    for p in procs:
        p.join()
    return sorted(out), statuses


def percentile(values, p):
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))] if values else float("nan")


def inside(relay, work):
    config = os.path.join(work, "relay.conf")
    with open(config, "w") as f:
        f.write("[relay]\nlisten = 127.0.0.1:%d\ntokens = %s/tokens\nmax_connections = 512\nmax_waits = 1024\n"
                "target_interval = 0\ntoken_requests_per_minute = 100000\n\n" % (PORT, work))
        for i in range(TARGETS):
            f.write("[target %s]\nmac = %s\n\n" % (name_of(i), ":".join("%02x" % b for b in mac_of(i))))
    token = subprocess.run([relay, "--config", config, "token", "add", "bench"], stdout=subprocess.PIPE,
                           check=True).stdout.decode().strip()
    log = open(os.path.join(work, "relay.log"), "w")
    proc = subprocess.Popen([relay, "--config", config, "serve"], stderr=log)
    try:
        for _ in range(200):
            if "上服务" in open(os.path.join(work, "relay.log")).read():
                break
            time.sleep(0.05)
        print(f"netrouse-relay, {TARGETS} targets, TLS on loopback, {os.cpu_count()} CPUs:")
        for kind, what, processes, threads in (("target", "GET /v1/targets/NAME", 8, 1),
                                               ("list", "GET /v1/targets (all 1,000)", 8, 1),
                                               ("wake", "POST /v1/wake/NAME, 64 at once", 8, 8)):
            rate = throughput(token, kind, processes, threads)
            print(f"  {what}: {rate:,.0f} requests/s", flush=True)
        packets = FirstPackets("b0")
        try:
            for threads, count in ((1, 200), (32, 640)):
                # Targets not woken before, so that each first packet is this request's.
                start = 0 if threads == 1 else 200
                got, statuses = latencies(token, packets, list(range(start, start + count)), threads)
                packets.seen.clear()
                p50, p99 = percentile(got, 50), percentile(got, 99)
                verdict = "met" if p99 < 5 else "NOT met"
                print(f"  request to first magic packet on the wire, {threads} at a time ({len(got)} of {count}, "
                      f"statuses {statuses}): p50 {p50:.2f} ms, p99 {p99:.2f} ms (goal p99 < 5 ms: {verdict})",
                      flush=True)
        finally:
            packets.close()
    finally:
        proc.terminate()
        proc.wait(timeout=60)


def main():
    relay = os.path.abspath(sys.argv[1])
    if len(sys.argv) > 2 and sys.argv[2] == "--inside":
        return inside(relay, sys.argv[3])
    if os.geteuid() != 0 or not shutil.which("ip"):
        print("SKIP: the relay bench needs root and iproute2 for its network namespace")
        return 0
    name = f"nrrbench-{os.getpid()}"
    work = tempfile.mkdtemp(prefix="netrouse-relay-bench-")
    try:
        subprocess.run(["ip", "netns", "add", name], check=True)
        run = ["ip", "netns", "exec", name]
        # The segment: a veth pair whose far end is up, so that the card
        # has a carrier and its packets go out.
        subprocess.run(run + ["ip", "link", "add", "b0", "type", "veth", "peer", "name", "b1"], check=True)
        subprocess.run(run + ["ip", "addr", "add", "192.0.2.5/24", "dev", "b0"], check=True)
        for card in ("lo", "b0", "b1"):
            subprocess.run(run + ["ip", "link", "set", card, "up"], check=True)
        return subprocess.run(run + [sys.executable, os.path.abspath(__file__), relay, "--inside", work]).returncode
    finally:
        subprocess.run(["ip", "netns", "del", name], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
