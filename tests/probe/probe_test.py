#!/usr/bin/env python3
"""The path probe across a real router: three network namespaces, the
sender (198.51.100.5/24), a router with forwarding on, and the target
(192.0.2.20/24); netrouse-wake --probe on the sender, netrouse-listen
--probe on the target, and the listener's JSON checked field by field:
- a router that forwards no broadcast (bc_forwarding=0, the default):
  unicast arrives, the directed and the limited broadcast do not;
- bc_forwarding=1 on the router: the directed broadcast arrives too;
- sender and target on one bridge: all three arrive;
- UDP 9 dropped on the target (an nft rule where the kernel has nftables):
  the conclusion names the port; where there is no nftables, port 9 is
  held by another program and raw frames are not allowed, and the
  conclusion says port 9 was not listened on rather than blaming the path.
No traffic leaves the namespaces.

With the Windows build (under Wine) each case runs one side on Windows
and the other with the Linux build (HOST_LISTEN, HOST_WAKE in the
environment): a wineserver serves one namespace at a time, so Wine runs
only in the sender's namespace or only in the target's, and is stopped
between them.

Usage: probe_test.py LISTEN WAKE PLATFORM [EMULATOR]
"""
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from suite import Namespaces, Suite, skip, stop_wine  # noqa: E402

listen, wake, platform = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
emulator = sys.argv[4:]
suite = Suite()
check = suite.check
MAC = "02:00:00:00:26:20"

if os.geteuid() != 0 or not shutil.which("ip"):
    skip("the probe tests need root and iproute2")
windows = platform == "windows"
if windows:
    host_listen, host_wake = os.environ.get("HOST_LISTEN", ""), os.environ.get("HOST_WAKE", "")
    if not (os.path.exists(host_listen) and os.path.exists(host_wake)):
        skip("the Linux build's programs are needed beside the Windows ones")

pid = os.getpid()
S, R, T, B, X = (f"nrprobe-{pid}-{n}" for n in ("s", "r", "t", "b", "x"))
ip_path = shutil.which("ip")


def ip(*args):
    subprocess.run([ip_path] + list(args), check=True)


def ex(ns):
    return [ip_path, "netns", "exec", ns]


def sysctl(ns, setting):
    subprocess.run(ex(ns) + ["sysctl", "-qw", setting], check=True)


def bound(ns, port):
    text = subprocess.run(ex(ns) + ["cat", "/proc/net/udp"], stdout=subprocess.PIPE).stdout.decode()
    return any(line.split()[1].endswith(":%04X" % port) for line in text.splitlines()[1:] if line.split())


def probe(sender, target, address, windows_side="sender", prefix=()):
    """The listener in `target`, the probe from `sender`: the listener's
    JSON lines and the sender's output. With the Windows build, the side
    named runs under Wine and the other is the Linux build. A sender that
    printed nothing at all did not start (Wine, under load, now and then
    fails to start a program in a fresh namespace): the pair runs once more."""
    for attempt in range(2):
        result = probe_once(sender, target, address, windows_side, prefix)
        if not windows or result[2].strip():
            return result
        print(f"note: the sender printed nothing (attempt {attempt + 1}); running the pair again")
    return result


def probe_once(sender, target, address, windows_side, prefix):
    listen_cmd, wake_cmd = emulator + [listen], emulator + [wake]
    if windows:
        stop_wine(emulator)  # the next Wine program starts its server in its own namespace
        if windows_side == "sender":
            listen_cmd = [host_listen]
        else:
            wake_cmd = [host_wake]
    proc = subprocess.Popen(list(prefix) + ex(target) + listen_cmd + ["--probe", "--json", "--timeout", "4"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and not bound(target, 7):
        time.sleep(0.05)
    time.sleep(0.3)  # the raw socket opens after the UDP ones
    sent = subprocess.run(ex(sender) + wake_cmd + ["--probe", "--ip", address, MAC],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = proc.communicate(timeout=60)
    lines = [json.loads(line) for line in out.decode().splitlines() if line.startswith("{")]
    global schema_checked
    for line in lines:
        schema_checked += 1
        schema_problems.extend((p, line) for p in listen_line_problems(line))
    probes = [l for l in lines if l.get("type") == "probe"]
    return probes, lines, sent.stdout.decode(errors="replace") + sent.stderr.decode(errors="replace"), err.decode()


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "schema"))
from validate import listen_line_problems  # noqa: E402

schema_checked, schema_problems = 0, []


def ways(entries):
    return sorted((e["way"], e["port"]) for e in entries)


BOTH = [7, 9]
nets = Namespaces(S, R, T, B, X)
try:
    ip("-n", S, "link", "add", "eth0", "type", "veth", "peer", "name", "r-s", "netns", R)
    ip("-n", T, "link", "add", "eth0", "type", "veth", "peer", "name", "r-t", "netns", R)
    ip("-n", T, "link", "set", "eth0", "address", MAC)
    ip("-n", S, "addr", "add", "198.51.100.5/24", "dev", "eth0")
    ip("-n", R, "addr", "add", "198.51.100.1/24", "dev", "r-s")
    ip("-n", R, "addr", "add", "192.0.2.1/24", "dev", "r-t")
    ip("-n", T, "addr", "add", "192.0.2.20/24", "dev", "eth0")
    for n, dev in ((S, "eth0"), (R, "r-s"), (R, "r-t"), (T, "eth0")):
        ip("-n", n, "link", "set", dev, "up")
    ip("-n", S, "route", "add", "default", "via", "198.51.100.1")
    ip("-n", T, "route", "add", "default", "via", "192.0.2.1")
    sysctl(R, "net.ipv4.ip_forward=1")

    # A router that forwards no broadcast.
    probes, lines, said, err = probe(S, T, "192.0.2.20/24")
    p = probes[0] if len(probes) == 1 else {}
    check("no broadcast forwarding: unicast arrived, both broadcasts did not",
          ways(p.get("arrived", [])) == [("unicast", 7), ("unicast", 9)]
          and ways(p.get("missing", [])) == [("directed-broadcast", 7), ("directed-broadcast", 9),
                                              ("limited-broadcast", 7), ("limited-broadcast", 9)]
          and all(a["source"] == "198.51.100.5" and a["interface"] == "eth0" and a["destination"] == "192.0.2.20"
                  for a in p.get("arrived", []))
          and p.get("conclusion", "").startswith("定向广播被路由器丢弃；单播到 192.0.2.20 可以到达")
          and len(p.get("id", "")) == 16 and p["id"] in said,
          (probes, said, err))
    tagged = [l for l in lines if l.get("type") == "packet" and "probe" in l]
    check("each tagged packet: a valid magic packet for this card, its probe named, three copies a stream",
          len(tagged) == 6 and all(l["magic"] and l["counted"] and l["target_mac"] == MAC
                                   and l["probe"]["id"] == p.get("id") for l in tagged)
          and sorted((l["probe"]["port"], l["probe"]["copy"]) for l in tagged) == [(7, 1), (7, 2), (7, 3), (9, 1), (9, 2),
                                                                                   (9, 3)]
          and all((a["received"], a["sent"]) == (3, 3) for a in p.get("arrived", [])), (tagged, p))
    check("the sender says what it sent in the listener's words",
          "单播" in said and "定向广播" in said and "受限广播" in said and "192.0.2.255" in said, said)

    # The router forwards directed broadcasts.
    for setting in ("all", "r-s", "r-t"):
        sysctl(R, f"net.ipv4.conf.{setting}.bc_forwarding=1")
    probes, lines, said, err = probe(S, T, "192.0.2.20/24", windows_side="target")
    p = probes[0] if len(probes) == 1 else {}
    check("bc_forwarding=1: the directed broadcast arrives too",
          ways(p.get("arrived", [])) == [("directed-broadcast", 7), ("directed-broadcast", 9), ("unicast", 7),
                                          ("unicast", 9)]
          and [a["destination"] for a in p["arrived"] if a["way"] == "directed-broadcast"] == ["192.0.2.255"] * 2
          and "定向广播可以到达" in p.get("conclusion", ""), (probes, said, err))

    # One bridge: the sender moves onto the target's subnet.
    ip("-n", B, "link", "add", "br0", "type", "bridge")
    ip("-n", B, "link", "set", "br0", "up")
    ip("-n", B, "link", "add", "b-s", "type", "veth", "peer", "name", "eth1", "netns", S)
    ip("-n", B, "link", "add", "b-t", "type", "veth", "peer", "name", "eth1", "netns", T)
    for dev in ("b-s", "b-t"):
        ip("-n", B, "link", "set", dev, "master", "br0")
        ip("-n", B, "link", "set", dev, "up")
    ip("-n", S, "addr", "add", "10.26.0.5/24", "dev", "eth1")
    ip("-n", T, "addr", "add", "10.26.0.20/24", "dev", "eth1")
    ip("-n", T, "link", "set", "eth1", "address", MAC)
    ip("-n", T, "link", "set", "eth0", "address", "02:00:00:00:26:99")
    ip("-n", S, "link", "set", "eth1", "up")
    ip("-n", T, "link", "set", "eth1", "up")
    probes, lines, said, err = probe(S, T, "10.26.0.20", windows_side="target")
    p = probes[0] if len(probes) == 1 else {}
    check("one bridge: limited, directed and unicast all arrive",
          ways(p.get("arrived", [])) == [("directed-broadcast", 7), ("directed-broadcast", 9),
                                          ("limited-broadcast", 7), ("limited-broadcast", 9), ("unicast", 7),
                                          ("unicast", 9)]
          and p.get("missing") == [] and all(a["interface"] == "eth1" for a in p["arrived"])
          and p.get("conclusion", "").startswith("受限广播可以到达"), (probes, said, err))

    # UDP 9 dropped on the target.
    nft = shutil.which("nft")
    has_nft = nft and subprocess.run(ex(T) + [nft, "add", "table", "inet", "nrprobe"],
                                     stderr=subprocess.DEVNULL).returncode == 0
    if has_nft:
        subprocess.run(ex(T) + [nft, "add", "chain", "inet", "nrprobe", "input",
                                "{ type filter hook input priority 0 ; }"], check=True)
        subprocess.run(ex(T) + [nft, "add", "rule", "inet", "nrprobe", "input", "udp", "dport", "9", "drop"],
                       check=True)
        probes, lines, said, err = probe(S, T, "10.26.0.20")
        p = probes[0] if len(probes) == 1 else {}
        # The raw socket still sees port 9 at the card: said as such.
        check("nft drops UDP 9: port 9 reached the card, not the program; the conclusion names it",
              all(a.get("reached_program") is False for a in p.get("arrived", []) if a["port"] == 9)
              and "UDP 9 到达了本机网卡，却没有交给程序" in p.get("conclusion", ""), (probes, said, err))
    else:
        # Without nftables: port 9 held by another program, and no raw
        # frames (the capability dropped), so nothing on 9 reaches the listener.
        holder = subprocess.Popen(ex(T) + [sys.executable, "-c",
                                           "import socket,time; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM);"
                                           "s.bind(('0.0.0.0',9)); t=socket.socket(socket.AF_INET6,socket.SOCK_DGRAM);"
                                           "t.setsockopt(socket.IPPROTO_IPV6,socket.IPV6_V6ONLY,1); t.bind(('::',9));"
                                           "print('held',flush=True); time.sleep(60)"], stdout=subprocess.PIPE)
        holder.stdout.readline()
        setpriv = shutil.which("setpriv")
        probes, lines, said, err = probe(S, T, "10.26.0.20",
                                         prefix=[setpriv, "--inh-caps=-all", "--bounding-set=-net_raw"])
        holder.kill()
        holder.wait()
        p = probes[0] if len(probes) == 1 else {}
        print("SKIP: no nftables here; port 9 held by another program instead")
        # The listener knows it had no socket on 9: it says so, and blames
        # no firewall or router for what it could not have received.
        conclusion = p.get("conclusion", "")
        check("UDP 9 not listened on: only port 7 arrives, port 9 is said to be unheard, not dropped",
              ways(p.get("arrived", [])) == [("directed-broadcast", 7), ("limited-broadcast", 7), ("unicast", 7)]
              and ways(p.get("missing", [])) == [("directed-broadcast", 9), ("limited-broadcast", 9), ("unicast", 9)]
              and all(m.get("listened") is False for m in p.get("missing", []))
              and "本机没有在 UDP 9 上监听（端口已被" in conclusion and "无法判断它能否到达" in conclusion
              and "防火墙" not in conclusion and conclusion.startswith("受限广播可以到达"), (probes, said, err))

    # The probe counts only what the listener counts, and is not fooled by
    # old or repeated packets.
    # 1. Sent by the target itself: nothing arrived.
    probes, lines, said, err = probe(T, T, "10.26.0.20")
    p = probes[0] if len(probes) == 1 else {}
    check("a probe this machine sent itself: nothing arrived, each stream named as self-sent",
          p.get("arrived") == [] and {u["why"] for u in p.get("not_counted", [])} == {"self-sent"}
          and "可以到达" not in p.get("conclusion", ""), (probes, said, err))
    # 2. A flooding switch: the bridge forgets every MAC at once, so the
    # unicast for another host (X, 10.26.0.30) floods to the target's card
    # too; the raw socket sees it, and it is no arrival.
    ip("-n", B, "link", "set", "br0", "type", "bridge", "ageing_time", "0")
    ip("-n", B, "link", "add", "b-x", "type", "veth", "peer", "name", "eth1", "netns", X)
    ip("-n", B, "link", "set", "b-x", "master", "br0")
    ip("-n", B, "link", "set", "b-x", "up")
    ip("-n", X, "addr", "add", "10.26.0.30/24", "dev", "eth1")
    ip("-n", X, "link", "set", "eth1", "up")
    ip("-n", X, "link", "set", "lo", "up")
    probes, lines, said, err = probe(S, T, "10.26.0.30")
    p = probes[0] if len(probes) == 1 else {}
    flooded = [l for l in lines if l.get("type") == "packet" and l.get("probe", {}).get("way") == "unicast"]
    check("a flooding switch: the unicast for another host is not counted, the broadcasts are",
          not any(a["way"] == "unicast" for a in p.get("arrived", []))
          and any(u["way"] == "unicast" and u["why"] == "other-host" for u in p.get("not_counted", []))
          and any(a["way"] == "limited-broadcast" for a in p.get("arrived", []))
          and "单播" not in p.get("conclusion", "") and flooded and all(not l["counted"] for l in flooded),
          (probes, said, err))
    ip("-n", B, "link", "set", "br0", "type", "bridge", "ageing_time", "30000")
    # 3. An old packet (its send time an hour back) and a repeated one.
    stamp = int(time.time() * 1000)
    magic = bytes.fromhex("ff" * 6 + MAC.replace(":", "") * 16)

    def tagged(sent, copy):
        return (f"NETROUSE-PROBE/2 id=00000000000000cc way=unicast port=9 copy={copy}/3 sent={sent} "
                f"plan=unicast:9\n").encode() + magic

    send = ("import socket,sys; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); "
            "[s.sendto(bytes.fromhex(h),('10.26.0.20',9)) for h in sys.argv[1:]]")
    listener = subprocess.Popen(ex(T) + [host_listen if windows else listen] + ["--probe", "--json", "--timeout", "3"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and not bound(T, 9):
        time.sleep(0.05)
    time.sleep(0.3)
    subprocess.run(ex(S) + [sys.executable, "-c", send, tagged(stamp - 3600 * 1000, 1).hex(), tagged(stamp, 1).hex(),
                            tagged(stamp, 1).hex()], check=True)
    out, err = listener.communicate(timeout=60)
    lines = [json.loads(line) for line in out.decode().splitlines() if line.startswith("{")]
    packets = [l for l in lines if l.get("type") == "packet" and "probe" in l]
    probes = [l for l in lines if l.get("type") == "probe"]
    p = probes[0] if len(probes) == 1 else {}
    check("an hour-old tag is stale and a copy seen again a repeat: one arrival of 1/3",
          [l["probe"].get("ignored") for l in packets] == ["stale", None, "repeat"]
          and [(a["received"], a["sent"]) for a in p.get("arrived", [])] == [(1, 3)]
          and [u["why"] for u in p.get("not_counted", [])] == ["repeat"], (lines, err))
finally:
    stop_wine(emulator)
    nets.close()

check(f"every JSON line holds to schema/netrouse-listen-line.schema.json ({schema_checked} lines)",
      schema_checked > 0 and not schema_problems, schema_problems[:5])
suite.finish()
