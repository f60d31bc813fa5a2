#!/usr/bin/env python3
"""netrouse-relay under abuse, in a network namespace of its own (only its
loopback): requests too large, too slow or malformed, path tricks, a
client that speaks no TLS, and 200 clients at once for ten seconds. The
relay must stay up, answer or refuse each within its limits, keep its
memory bounded, and write an audit line for every request it answered.

Usage: relay_abuse_test.py RELAY
"""
import ctypes
import http.client
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
from suite import Namespaces, Suite, skip  # noqa: E402
sys.path.insert(0, os.path.join(here, "..", "schema"))
from validate import relay_answer_problems  # noqa: E402

relay = os.path.abspath(sys.argv[1])
suite = Suite()
check = suite.check
PORT = 8443
# The bound on the relay's growth; the sanitizers' build keeps freed memory
# in quarantine (256 MiB by default) and sets a bound of its own.
MEMORY_MIB = int(os.environ.get("NETROUSE_RELAY_MEMORY_MIB", "64"))
LIMITS = {"max_connections": 64, "max_waits": 64, "header_timeout": 2, "body_timeout": 2, "token_requests_per_minute": 100000,
          "max_header_bytes": 8192, "max_body_bytes": 4096, "target_interval": 0}

if os.geteuid() != 0 or not shutil.which("ip"):
    skip("the relay's abuse tests need root and iproute2")

ns_name = f"nrabuse-{os.getpid()}"
ip_path = shutil.which("ip")
work = tempfile.mkdtemp(prefix="netrouse-abuse-")


def netns_enter():
    """This process into the namespace (the clients' side of loopback);
    setns through the C library (os.setns is Python 3.12's)."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = os.open(f"/run/netns/{ns_name}", os.O_RDONLY)
    if libc.setns(fd, 0x40000000) != 0:  # CLONE_NEWNET
        raise OSError(ctypes.get_errno(), "setns")
    os.close(fd)


context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE


def tls_socket(timeout=10):
    raw = socket.create_connection(("127.0.0.1", PORT), timeout=timeout)
    return context.wrap_socket(raw)


def exchange(data, timeout=10, read=True):
    """Sends raw bytes over TLS; the status line's code (0: none) and the
    seconds until the relay answered or closed."""
    started = time.monotonic()
    try:
        s = tls_socket(timeout)
        s.sendall(data)
        if not read:
            return s
        got = b""
        while b"\r\n" not in got:
            piece = s.recv(4096)
            if not piece:
                break
            got += piece
        s.close()
    except (OSError, ssl.SSLError):
        return None if not read else (0, time.monotonic() - started)
    code = int(got.split(b" ")[1]) if got.startswith(b"HTTP/1.1 ") else 0
    return code, time.monotonic() - started


schema_lock = threading.Lock()
schema_checked, schema_failures = [0], []  # every JSON answer, against the relay's schema


def request(method, path, token=None, body=None, headers=None):
    conn = http.client.HTTPSConnection("127.0.0.1", PORT, context=context, timeout=30)
    h = dict(headers or {})
    if token:
        h["Authorization"] = "Bearer " + token
    try:
        conn.request(method, path, body=body, headers=h)
        r = conn.getresponse()
        data = r.read()
        if data.startswith(b"{"):
            try:
                problems = relay_answer_problems(json.loads(data))
            except ValueError as e:
                problems = ["not JSON: %s" % e]
            with schema_lock:
                schema_checked[0] += 1
                if problems:
                    schema_failures.append((r.status, data[:300], problems[:3]))
        return r.status, data
    finally:
        conn.close()


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


nets = Namespaces(ns_name)
relay_proc = None
WAKES_AT_ONCE = 32
try:
    # A card for the wakes to leave by (a veth pair of the namespace's own:
    # nothing goes anywhere).
    for args in (["link", "add", "d0", "type", "veth", "peer", "name", "d1"], ["addr", "add", "192.0.2.5/24", "dev", "d0"],
                 ["link", "set", "d0", "up"], ["link", "set", "d1", "up"]):
        subprocess.run([ip_path, "-n", ns_name] + args, check=True)
    config = os.path.join(work, "relay.conf")
    with open(config, "w") as f:
        f.write("[relay]\nlisten = 127.0.0.1:%d\ntokens = %s/tokens\n" % (PORT, work))
        for k, v in LIMITS.items():
            f.write("%s = %s\n" % (k, v))
        f.write("\n[target nas]\nmac = 02:00:00:00:00:20\nip = 127.0.0.2/8\n")
        for i in range(WAKES_AT_ONCE):
            f.write("\n[target w%02d]\nmac = 02:00:00:00:01:%02x\n" % (i, i))
    token = subprocess.run([relay, "--config", config, "token", "add", "abuser"], stdout=subprocess.PIPE,
                           check=True).stdout.decode().strip()
    log_path = os.path.join(work, "relay.log")
    log = open(log_path, "w")
    relay_proc = subprocess.Popen([ip_path, "netns", "exec", ns_name, relay, "--config", config, "serve"], stderr=log)
    netns_enter()
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", PORT), timeout=1).close()
            break
        except OSError:
            time.sleep(0.05)
    pid = int(subprocess.run(["pgrep", "-f", "-n", "netrouse-relay --config " + config], stdout=subprocess.PIPE)
              .stdout.split()[0])
    rss_start = rss_kib(pid)

    head = "POST /v1/wake/nas HTTP/1.1\r\nHost: relay\r\nAuthorization: Bearer %s\r\n" % token
    # Too large, too slow, malformed: each refused with its status, in its time.
    cases = [
        ("headers beyond 8 KiB: 431", (head + "X-Pad: " + "a" * 9000 + "\r\n\r\n").encode(), {431}),
        ("a declared body beyond 4 KiB: 413", (head + "Content-Length: 5000\r\n\r\n" + "{" * 5000).encode(), {413}),
        ("invalid JSON: 400", (head + "Content-Length: 7\r\n\r\n{\"wait\"").encode(), {400}),
        ("not UTF-8: 400", (head + "Content-Length: 11\r\n\r\n").encode() + b'{"a":"\xff\xfe\xfd"}', {400}),
        ("a body naming the port: 400", (head + "Content-Length: 13\r\n\r\n{\"ports\":[7]}").encode(), {400}),
        ("a dot segment: 404", ("POST /v1/wake/../targets HTTP/1.1\r\nHost: r\r\nAuthorization: Bearer %s\r\n"
                                "Content-Length: 0\r\n\r\n" % token).encode(), {404}),
        ("a percent escape: 404", ("POST /v1/wake/%%6eas HTTP/1.1\r\nHost: r\r\nAuthorization: Bearer %s\r\n"
                                   "Content-Length: 0\r\n\r\n" % token).encode(), {404}),
        ("a query that names a MAC: 404", ("POST /v1/wake/nas?mac=02:00:00:00:00:21 HTTP/1.1\r\nHost: r\r\n"
                                           "Authorization: Bearer %s\r\nContent-Length: 0\r\n\r\n" % token).encode(), {404}),
        ("not HTTP: 400", b"HELLO RELAY\r\n\r\n", {400}),
        ("a bare LF request line: 400", b"GET / HTTP/1.1\nHost: r\n\n", {400}),
        ("two Content-Length: 400", (head + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}").encode(), {400}),
    ]
    for name, data, want in cases:
        code, took = exchange(data)
        check(name, code in want and took < 5, (code, took))

    # Slowloris: a header line a byte a second is cut off at the header
    # timeout (2 s), with 408.
    s = exchange(b"POST /v1/wake/nas HTTP/1.1\r\nHo", read=False)
    started = time.monotonic()
    got = b""
    try:
        while time.monotonic() - started < 15:
            s.sendall(b"s")
            s.settimeout(1)
            try:
                piece = s.recv(4096)
                if not piece:
                    break
                got += piece
                if b"\r\n" in got:
                    break
            except socket.timeout:
                pass
    except (OSError, ssl.SSLError):
        pass
    took = time.monotonic() - started
    check("slowloris on the headers: cut off at the header timeout (2 s)", got == b"" and 1.5 < took < 5,
          (got[:60], took))
    # A slow body: the headers whole, the body never: 408 at the body timeout.
    s = exchange((head + "Content-Length: 20\r\n\r\n{").encode(), read=False)
    started = time.monotonic()
    s.settimeout(10)
    try:
        got = s.recv(4096)
    except (OSError, ssl.SSLError):
        got = b""
    check("a body that does not come: cut off at the body timeout (2 s)",
          got == b"" and 1.5 < time.monotonic() - started < 5, (got[:60],))
    # A client that sends nothing at all after the handshake: closed at the timeout.
    s = tls_socket()
    started = time.monotonic()
    s.settimeout(10)
    try:
        closed = s.recv(4096) == b""
    except (OSError, ssl.SSLError):
        closed = True
    check("a silent connection: closed at the header timeout", closed and time.monotonic() - started < 5,
          time.monotonic() - started)
    # No TLS at all: the handshake fails and the relay stays up.
    raw = socket.create_connection(("127.0.0.1", PORT), timeout=5)
    raw.sendall(b"GET / HTTP/1.1\r\nHost: r\r\n\r\n")
    try:
        answer = raw.recv(100)
    except OSError:
        answer = b""
    raw.close()
    check("plain HTTP to the TLS port: no HTTP answer, no crash",
          not answer.startswith(b"HTTP") and request("GET", "/")[0] == 200, answer)

    # Wakes of many targets at once, each on a thread of its own in the
    # relay: every one sends (once they shared the kernel's answers and
    # failed with "no card").
    results = [None] * WAKES_AT_ONCE

    def wake_one(i):
        try:
            status, data = request("POST", "/v1/wake/w%02d" % i, token, '{"wait":0}')
            results[i] = (status, json.loads(data).get("result"))
        except (OSError, ValueError, http.client.HTTPException) as e:
            results[i] = (0, str(e))

    wakers = [threading.Thread(target=wake_one, args=(i,)) for i in range(WAKES_AT_ONCE)]
    for t in wakers:
        t.start()
    for t in wakers:
        t.join()
    check("%d wakes of different targets at once: every one sent (200, sent)" % WAKES_AT_ONCE,
          results == [(200, "sent")] * WAKES_AT_ONCE, [r for r in results if r != (200, "sent")])
    # 200 clients for ten seconds: good wakes, wrong tokens, lists, slow
    # connections. Each gets an answer within the limits or is closed.
    answered = {}
    failures = []
    lock = threading.Lock()
    stop = time.monotonic() + 10
    allowed = {200, 400, 401, 404, 429, 503}

    def hammer(i):
        kinds = ["wake", "wrong", "list", "page", "slow"]
        kind = kinds[i % len(kinds)]
        while time.monotonic() < stop:
            try:
                if kind == "slow":
                    s = exchange(b"GET /v1/targets HTTP/1.1\r\n", read=False)
                    if s is None:
                        with lock:
                            failures.append("refused")
                        time.sleep(0.05)
                        continue
                    time.sleep(3)
                    s.close()
                    continue
                if kind == "wake":
                    status, _ = request("POST", "/v1/wake/nas", token, json.dumps({"wait": 0}))
                elif kind == "wrong":
                    status, _ = request("GET", "/v1/targets", "nrt_" + "x" * 43)
                elif kind == "list":
                    status, _ = request("GET", "/v1/targets", token)
                else:
                    status, _ = request("GET", "/")
                with lock:
                    answered[status] = answered.get(status, 0) + 1
            except (OSError, ssl.SSLError, http.client.HTTPException) as e:
                with lock:
                    failures.append(type(e).__name__)
                time.sleep(0.05)

    threads = [threading.Thread(target=hammer, args=(i,)) for i in range(200)]
    for t in threads:
        t.start()
    peak = 0
    while any(t.is_alive() for t in threads):
        peak = max(peak, rss_kib(pid))
        time.sleep(0.2)
    for t in threads:
        t.join()
    total = sum(answered.values())
    print(f"200 clients, 10 s: {total} answered {dict(sorted(answered.items()))}, {len(failures)} closed; "
          f"memory {rss_start} KiB at the start, {peak} KiB at most", flush=True)
    check("200 clients for 10 s: the relay stays up and answers after",
          relay_proc.poll() is None and request("GET", "/")[0] == 200, relay_proc.poll())
    check("200 clients for 10 s: every answer is one of the relay's statuses, many answered",
          set(answered) <= allowed and total >= 200 and answered.get(200, 0) > 0, (answered, failures[:10]))
    check("200 clients for 10 s: connections beyond the 64 allowed are closed, not queued for ever",
          all(f in ("ConnectionResetError", "SSLEOFError", "SSLError", "RemoteDisconnected", "BrokenPipeError",
                    "ConnectionAbortedError", "TimeoutError", "SSLZeroReturnError", "OSError", "refused")
              for f in failures), set(failures))
    check("200 clients for 10 s: memory stays bounded (under %d MiB more than at the start)" % MEMORY_MIB,
          peak - rss_start < MEMORY_MIB * 1024, (rss_start, peak))
    time.sleep(0.5)
    with open(log_path, errors="replace") as f:
        lines = [line for line in f if " client=" in line]
    statuses = [line.split(" status=")[1].split(" ")[0] for line in lines]
    check("the audit: a line for every request answered, and the slow ones named",
          len([s for s in statuses if s != "-"]) >= total + len(cases)
          and sum(1 for line in lines if "result=too-slow" in line) >= 2, (len(lines), total))
    check("every JSON answer (%d) matches the relay's schema, refusals and wakes alike" % schema_checked[0],
          schema_checked[0] >= 200 and not schema_failures, schema_failures[:5])
finally:
    if relay_proc:
        relay_proc.terminate()
        try:
            relay_proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            relay_proc.kill()
    nets.close()
    shutil.rmtree(work, ignore_errors=True)

suite.finish()
