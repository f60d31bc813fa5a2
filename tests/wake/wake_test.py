#!/usr/bin/env python3
"""netrouse-wake as an administrator uses it, between two network
namespaces joined by two veth pairs: the sender (eth-a 192.168.50.5/24,
eth-b 10.77.0.5/24) and the target machine (a-peer, b-peer), where a
capture sees what arrives and a stand-in machine takes its address only
after its magic packet came. Both builds (the Windows one under Wine,
its wineserver started in the sender's namespace); raw frames on Linux
only. No traffic leaves the namespaces.

Usage: wake_test.py WAKE PLATFORM [EMULATOR]
"""
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from segment_capture import SegmentCapture  # noqa: E402
from suite import Namespaces, Suite, skip, stop_wine  # noqa: E402

wake, platform = os.path.abspath(sys.argv[1]), sys.argv[2]
emulator = sys.argv[3:]
windows = platform == "windows"
here = os.path.dirname(os.path.abspath(__file__))
suite = Suite()
check = suite.check
MAC = "02:00:00:00:77:20"  # the target's card a-peer
MAGIC = "ff" * 6 + MAC.replace(":", "") * 16


if os.geteuid() != 0 or not shutil.which("ip"):
    skip("the wake tests need root and iproute2")

ns, peer = f"nrwake-{os.getpid()}", f"nrwake-{os.getpid()}-t"
ip_path = shutil.which("ip")
in_ns, in_peer = [ip_path, "netns", "exec", ns], [ip_path, "netns", "exec", peer]


def ip(*args):
    subprocess.run([ip_path] + list(args), check=True)


def run(args, timeout=120):
    p = subprocess.run(in_ns + emulator + [wake] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=timeout)
    return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")


def Capture():
    """What reaches the target's card while the block runs."""
    return SegmentCapture(in_peer, MAGIC)


def streams(frames):
    """(interface, destination or EtherType, port) -> the frames."""
    out = {}
    for f in frames:
        key = (f["interface"], f.get("destination", "0x%04x" % f["ethertype"]), f.get("port", 0))
        out.setdefault(key, []).append(f)
    return out


nets = Namespaces(ns, peer)
try:
    for n in (ns, peer):
        # Link-local addresses at once, so that IPv6 has a source without waiting for DAD.
        subprocess.run([ip_path, "netns", "exec", n, "sysctl", "-qw", "net.ipv6.conf.default.accept_dad=0"],
                       check=True)
    ip("-n", ns, "link", "add", "eth-a", "type", "veth", "peer", "name", "a-peer", "netns", peer)
    ip("-n", ns, "link", "add", "eth-b", "type", "veth", "peer", "name", "b-peer", "netns", peer)
    ip("-n", peer, "link", "set", "a-peer", "address", MAC)
    ip("-n", ns, "addr", "add", "192.168.50.5/24", "dev", "eth-a")
    ip("-n", ns, "addr", "add", "10.77.0.5/24", "dev", "eth-b")
    ip("-n", peer, "addr", "add", "10.77.0.20/24", "dev", "b-peer")
    for n, dev in ((ns, "eth-a"), (peer, "a-peer"), (ns, "eth-b"), (peer, "b-peer")):
        ip("-n", n, "link", "set", dev, "up")
    time.sleep(0.5)
    stop_wine(emulator)

    # Without --ip: the limited broadcast out of each card, from its own
    # address, exactly --count times at the interval.
    with Capture() as c:
        status, out, err = run(["--json", "--count", "3", "--interval", "200", MAC])
    s = streams(c.magic())
    doc = json.loads(out) if status == 0 else {}
    a, b = s.get(("a-peer", "255.255.255.255", 9), []), s.get(("b-peer", "255.255.255.255", 9), [])
    gaps = [round(x["at"] - y["at"], 3) for x, y in zip(a[1:], a)]
    check("no --ip: each card its own broadcast, 3 each, 200 ms apart",
          status == 0 and set(s) == {("a-peer", "255.255.255.255", 9), ("b-peer", "255.255.255.255", 9)}
          and len(a) == 3 and len(b) == 3 and a[0]["source"] == "192.168.50.5" and b[0]["source"] == "10.77.0.5"
          and all(0.15 <= g <= 0.6 for g in gaps) and doc.get("result") == "sent"
          and sorted((x["interface"], x["count"], x["bytes"]) for x in doc["sent"]) == [("eth-a", 3, 102),
                                                                                          ("eth-b", 3, 102)],
          (status, out, err, {k: len(v) for k, v in s.items()}, gaps))

    # --ip in the second subnet: only the second card, to its broadcast.
    with Capture() as c:
        status, out, err = run(["--ip", "10.77.0.99", "--count", "2", "--interval", "10", MAC])
    s = streams(c.magic())
    check("--ip in the second subnet: only eth-b, to 10.77.0.255",
          status == 0 and set(s) == {("b-peer", "10.77.0.255", 9)} and len(s[("b-peer", "10.77.0.255", 9)]) == 2
          and "eth-b 10.77.0.5 → 10.77.255.255:9" not in out and "eth-b 10.77.0.5 → 10.77.0.255:9（子网广播）" in out,
          (status, out, err, {k: len(v) for k, v in s.items()}))

    # The card the kernel routes by. Overlapping prefixes: eth-a also holds
    # 10.77.0.0/16 (and sorts first), the kernel routes 10.77.0.99 by
    # eth-b's /24. A routed target: the route to 198.51.100.7 leaves by
    # eth-b (its gateway); named eth-a, the packets are tied to eth-a, where
    # no route leads, and never leave by eth-b.
    ip("-n", ns, "addr", "add", "10.77.200.5/16", "dev", "eth-a")
    ip("-n", ns, "route", "add", "198.51.100.0/24", "via", "10.77.0.20")
    for label, args, streams_want, cards_want in [
            ("overlapping prefixes: the card the kernel routes by (eth-b's /24), not the first that holds it",
             ["--ip", "10.77.0.99"], {("b-peer", "10.77.0.255", 9)}, {"eth-b"}),
            ("overlapping prefixes with --interface eth-a: only eth-a, to its /16's broadcast",
             ["--ip", "10.77.0.99", "--interface", "eth-a"], {("a-peer", "10.77.255.255", 9)}, {"eth-a"}),
            ("routed: out of the route's card, named in the JSON",
             ["--ip", "198.51.100.7/24"], {("b-peer", "198.51.100.7", 9), ("b-peer", "198.51.100.255", 9)}, {"eth-b"}),
            ("routed with --interface eth-a: nothing leaves by eth-b",
             ["--ip", "198.51.100.7", "--interface", "eth-a"], set(), {"eth-a"})]:
        with Capture() as c:
            status, out, err = run(args + ["--count", "1", "--json", MAC])
        s = streams(c.magic())
        doc = json.loads(out) if out.startswith("{") else {}
        check(label, status == 0 and set(s) == streams_want
              and {x.get("interface") for x in doc.get("sent", [])} == cards_want, (status, out, err, list(s)))
    ip("-n", ns, "route", "del", "198.51.100.0/24")
    ip("-n", ns, "addr", "del", "10.77.200.5/16", "dev", "eth-a")

    # IPv6 all-nodes and SecureOn: the password's bytes follow the packet.
    with Capture() as c:
        status, out, err = run(["--ipv6", "--count", "1", "--ports", "9,7", "--interface", "eth-a",
                                "--password", "01:02:03:04:05:06", "--json", MAC])
    s = streams(c.magic())
    v6 = [k for k in s if k[1] == "ff02::1"]
    payloads = {f["payload"] for f in c.magic()}
    check("--ipv6: ff02::1 on the card, each port; SecureOn bytes exact",
          status == 0 and sorted(v6) == [("a-peer", "ff02::1", 7), ("a-peer", "ff02::1", 9)]
          and payloads == {MAGIC + "010203040506"} and ("a-peer", "255.255.255.255", 9) in s,
          (status, out, err, list(s), payloads))

    # A report that cannot be written whole (a full disk): status 4 and
    # said, though the packets went.
    with open("/dev/full", "wb") as full:
        p = subprocess.run(in_ns + emulator + [wake, "--count", "1", "--interface", "eth-a", MAC], stdout=full,
                           stderr=subprocess.PIPE, timeout=120)
    check("standard output on a full disk: status 4, said on standard error",
          p.returncode == 4 and "netrouse-wake: 报告没有完整写出" in p.stderr.decode(errors="replace"),
          (p.returncode, p.stderr))

    # --dry-run: said, not sent.
    with Capture() as c:
        status, out, err = run(["--dry-run", "--ipv6", MAC])
    check("--dry-run sends nothing", status == 0 and c.magic() == [] and out.startswith("试运行"),
          (status, out, err, c.frames))

    # Bad input: status 2 and one line.
    for name, args in (("bad MAC", ["00:11:22"]), ("count over 100", ["--count", "101", MAC]),
                       ("port 0", ["--ports", "0", MAC]), ("wait over 3600 s", ["--ip", "10.77.0.9", "--wait",
                                                                                "3601", MAC]),
                       ("no such interface", ["--interface", "eth-z", MAC])):
        status, out, err = run(args)
        check("status 2: " + name, status == 2 and out == "" and err.strip() != "", (status, out, err))
    ip("-n", ns, "link", "set", "eth-b", "down")
    status, out, err = run(["--interface", "eth-b", MAC])
    check("status 2: an interface that is down", status == 2 and "没有启用" in err, (status, err))
    ip("-n", ns, "link", "set", "eth-b", "up")

    if windows:
        status, out, err = run(["--raw", MAC])
        check("--raw refused on Windows", status == 2 and out == "" and "-raw" in err, (status, err))
    else:
        with Capture() as c:
            status, out, err = run(["--raw", "--count", "2", "--interval", "10", "--json", MAC])
        raw = [f for f in c.magic() if f["ethertype"] == 0x0842]
        check("--raw: EtherType 0x0842 to ff:ff:ff:ff:ff:ff on each card",
              status == 0 and sorted((f["interface"], f["dst_mac"]) for f in raw) == [
                  ("a-peer", "ff:ff:ff:ff:ff:ff")] * 2 + [("b-peer", "ff:ff:ff:ff:ff:ff")] * 2
              and all(f["payload"] == MAGIC for f in raw), (status, out, err, raw))
        # Without CAP_NET_RAW the frame fails with the capability named; the UDP ones still go.
        setpriv = shutil.which("setpriv")
        if setpriv:
            p = subprocess.run(in_ns + [setpriv, "--inh-caps=-all", "--bounding-set=-net_raw", wake, "--raw",
                                        "--count", "1", "--interface", "eth-a", "--json", MAC],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            doc = json.loads(p.stdout or b"{}")
            frames = [x for x in doc.get("sent", []) if x.get("way") == "ethernet-broadcast"]
            udp = [x for x in doc.get("sent", []) if x.get("way") == "limited-broadcast"]
            check("--raw without CAP_NET_RAW: the capability named, UDP still sent",
                  p.returncode == 0 and len(frames) == 1 and "CAP_NET_RAW" in frames[0].get("error", "")
                  and frames[0]["count"] == 0 and udp and udp[0]["count"] == 1, (p.returncode, p.stdout, p.stderr))

    # --wait: the stand-in machine takes 192.168.50.20 a second after its
    # packet came; the program sees it come up.
    def standin(mac=MAC):
        p = subprocess.Popen(in_peer + [sys.executable, os.path.join(here, "standin_machine.py"), "a-peer", mac,
                                        "192.168.50.20/24", "1"], stdout=subprocess.PIPE)
        p.stdout.readline()
        return p

    def events(p):
        p.kill()
        out = p.communicate()[0].decode()
        merged = {}
        for line in out.splitlines():
            merged.update(json.loads(line))
        return merged

    def forget():
        """The target goes back to sleep: no address, no neighbour entry."""
        subprocess.run(in_peer + [ip_path, "addr", "flush", "dev", "a-peer"], check=True)
        subprocess.run(in_ns + [ip_path, "neigh", "flush", "dev", "eth-a"], check=True)

    machine = standin()
    status, out, err = run(["--ip", "192.168.50.20", "--wait", "20", "--json", MAC])
    e = events(machine)
    doc = json.loads(out) if out.startswith("{") else {}
    check("--wait: woke, seen by ICMP or the neighbour entry, timed from the first packet",
          status == 0 and doc.get("result") == "woke" and doc.get("seen_by") in ("icmp", "neighbor")
          and 1000 <= doc.get("time_to_wake_ms", 0) <= 5000 and "up" in e, (status, out, err, e))
    forget()

    # The target ignores echo requests: its neighbour entry shows it.
    subprocess.run(in_peer + ["sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=1"], check=True)
    machine = standin()
    status, out, err = run(["--ip", "192.168.50.20", "--wait", "20", "--json", MAC])
    e = events(machine)
    doc = json.loads(out) if out.startswith("{") else {}
    check("--wait, no echo replies: seen by the neighbour entry",
          status == 0 and doc.get("seen_by") == "neighbor" and "up" in e, (status, out, err, e))
    forget()

    # No echo, and a static neighbour entry that proves nothing: a refused
    # TCP connection shows the machine is up.
    subprocess.run(in_ns + [ip_path, "neigh", "replace", "192.168.50.20", "lladdr", MAC, "nud", "permanent", "dev",
                            "eth-a"], check=True)
    machine = standin()
    status, out, err = run(["--ip", "192.168.50.20", "--wait", "20", "--check", "tcp:40022", MAC])
    e = events(machine)
    check("--wait --check tcp: a refused connection counts as up",
          status == 0 and "TCP 端口有应答（40022）" in out and "up" in e, (status, out, err, e))
    forget()

    # The same, while a router on the way refuses the connection with an
    # ICMP port-unreachable and the target sleeps: no answer, the refuser
    # named. Linux reads who sent the ICMP error (IP_RECVERR); under Wine
    # the Windows build sits on the same kernel but Winsock cannot ask, so
    # the case is the Linux build's (a limit docs/limits.md names).
    if not windows:
        subprocess.run(in_ns + [ip_path, "neigh", "replace", "192.168.50.20", "lladdr", MAC, "nud", "permanent",
                                "dev", "eth-a"], check=True)
        refuser = subprocess.Popen(in_peer + [sys.executable, os.path.join(here, "icmp_refuser.py"), "a-peer",
                                              "192.168.50.20", "192.168.50.1"], stdout=subprocess.PIPE)
        refuser.stdout.readline()
        status, out, err = run(["--ip", "192.168.50.20", "--wait", "3", "--check", "tcp:40022", "--json", MAC])
        refuser.kill()
        refusals = refuser.communicate()[0].decode().count("refused")
        doc = json.loads(out) if out.startswith("{") else {}
        check("a router's ICMP refusal is no answer: no-answer, status 1, the refuser named",
              status == 1 and doc.get("result") == "no-answer" and refusals >= 1
              and any("192.168.50.1 以 ICMP 错误拒绝" in n for n in doc.get("notes", [])),
              (status, out, err, refusals))
        forget()
    subprocess.run(in_peer + ["sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=0"], check=True)

    # Already up before the first packet: the packets go, the result is
    # already-awake (status 5), never woke.
    subprocess.run(in_peer + [ip_path, "addr", "add", "192.168.50.20/24", "dev", "a-peer"], check=True)
    with Capture() as c:
        status, out, err = run(["--ip", "192.168.50.20", "--wait", "20", "--json", MAC])
    doc = json.loads(out) if out.startswith("{") else {}
    check("already up: already-awake, status 5, the packets sent all the same",
          status == 5 and doc.get("result") == "already-awake" and doc.get("seen_by") == "icmp"
          and "time_to_wake_ms" not in doc and len(c.magic()) == 3, (status, out, err, len(c.magic())))
    forget()

    # On loopback, against a local listener: the program sends and, with
    # --check tcp, sees the host answer.
    holder = subprocess.Popen(in_ns + [sys.executable, "-c",
                                       "import socket,time; s=socket.socket(); s.bind(('127.0.0.1',40080));"
                                       "s.listen(); print('ready',flush=True); time.sleep(60)"],
                              stdout=subprocess.PIPE)
    holder.stdout.readline()
    status, out, err = run(["--ip", "127.0.0.1", "--wait", "10", "--check", "tcp:40080", "--count", "1", "--json",
                            MAC])
    holder.kill()
    holder.wait()
    doc = json.loads(out) if out.startswith("{") else {}
    check("loopback with --check tcp and a local listener: up before the packet, already-awake, status 5",
          status == 5 and doc.get("result") == "already-awake" and doc.get("seen_by") in ("icmp", "tcp")
          and doc["sent"][0]["count"] == 1, (status, out, err))

    # The wrong MAC: the machine never wakes; status 1 after the wait, with
    # what to do next.
    machine = standin()
    started = time.monotonic()
    status, out, err = run(["--ip", "192.168.50.20", "--wait", "3", "02:00:00:00:77:99"])
    took = time.monotonic() - started
    e = events(machine)
    check("wrong MAC: status 1 after the wait, the next steps named",
          status == 1 and "woken" not in e and "3 秒内目标 192.168.50.20 没有应答" in out
          and "netrouse-listen" in out and "在目标上运行 netrouse" in out and 3 <= took < 15,
          (status, out, err, e, took))
finally:
    stop_wine(emulator)
    nets.close()

suite.finish()
