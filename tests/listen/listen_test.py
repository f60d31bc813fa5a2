#!/usr/bin/env python3
"""netrouse-listen as an administrator uses it, in two network namespaces
joined by two veth pairs: a sender in one, the listener in the other (for
the Windows build under Wine, its wineserver started in that namespace).
Both builds: the UDP cases, what is shown but not counted (another
machine's MAC, a packet this machine sent, one that arrived on another
card), --output equals standard output, a port in use. The Linux build
also: the diagnosis's broadcast, raw frames, the kernel's drops, the port
holder never the listener itself, missing privileges. The Windows build
also, on loopback: the refusal of --raw and the diagnosis's own packet.
No traffic leaves the namespaces or loopback.

Usage: listen_test.py LISTENER NETROUSE PLATFORM [EMULATOR]
"""
import contextlib
import datetime
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from suite import Namespaces, Suite, skip, stop_wine  # noqa: E402

listener, netrouse, platform = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
emulator = sys.argv[4:]
windows = platform == "windows"
suite = Suite()
check = suite.check
MAC = "02:00:00:00:50:14"  # the listening machine's card
PAYLOAD = b"\xff" * 6 + bytes.fromhex(MAC.replace(":", "")) * 16


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "schema"))
from validate import listen_line_problems  # noqa: E402

schema_checked, schema_problems = 0, []


def packets(out):
    """The packet and summary lines; every line is held to the schema."""
    global schema_checked
    lines = [json.loads(line) for line in out.decode().splitlines() if line.strip()]
    for line in lines:
        schema_checked += 1
        schema_problems.extend((p, line) for p in listen_line_problems(line))
    return [l for l in lines if l.get("type") == "packet"], [l for l in lines if l.get("type") == "summary"]


def bound(port, prefix=()):
    """Whether a UDP socket is bound to the port (in the namespace of prefix)."""
    for table in ("/proc/net/udp", "/proc/net/udp6"):
        text = subprocess.run(list(prefix) + ["cat", table], stdout=subprocess.PIPE).stdout.decode()
        if any(line.split()[1].endswith(":%04X" % port) for line in text.splitlines()[1:] if line.split()):
            return True
    return False


def start(args, prefix=(), env=None):
    proc = subprocess.Popen(list(prefix) + emulator + [listener] + args, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)
    return proc


def wait_bound(port, prefix=(), proc=None):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if bound(port, prefix):
            return True
        if proc is not None and proc.poll() is not None:
            return False
        time.sleep(0.05)
    return False


def finish(proc, timeout=60):
    out, err = proc.communicate(timeout=timeout)
    return proc.returncode, out, err


def send(payload, address, port, family=socket.AF_INET):
    s = socket.socket(family, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.sendto(payload, (address, port))
    s.close()


def send_in(prefix, payload, address, port):
    """One UDP datagram (broadcasts allowed), sent in the namespace of prefix."""
    subprocess.run(list(prefix) + [sys.executable, "-c",
                   "import socket,sys; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM);"
                   "s.setsockopt(socket.SOL_SOCKET,socket.SO_BROADCAST,1);"
                   "s.sendto(bytes.fromhex(sys.argv[1]),(sys.argv[2],int(sys.argv[3])))",
                   payload.hex(), address, str(port)], check=True)


@contextlib.contextmanager
def holding(prefix, port, bind):
    """Another program (Python) holding the UDP port while the block runs;
    `bind` is the Python that opens its sockets (the port in p)."""
    holder = subprocess.Popen(list(prefix) + [sys.executable, "-c",
                              "import ctypes,socket,time,sys\np=int(sys.argv[1])\n" + bind +
                              "\nprint('held',flush=True); time.sleep(60)", str(port)], stdout=subprocess.PIPE)
    holder.stdout.readline()
    try:
        yield
    finally:
        holder.kill()
        holder.wait()


BIND_4 = "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); s.bind(('0.0.0.0',p))"
BIND_6 = ("t=socket.socket(socket.AF_INET6,socket.SOCK_DGRAM);"
          "t.setsockopt(socket.IPPROTO_IPV6,socket.IPV6_V6ONLY,1); t.bind(('::',p))")


# ---------------------------------------------------------------- both builds
def common(prefix, address, port_base, sender_prefix=()):
    """UDP cases on the given address, run in prefix (a namespace, or none)."""

    def send_from(payload, port):
        send_in(sender_prefix, payload, address, port)

    # A datagram that is not a magic packet is reported and does not end the run.
    port = port_base
    proc = start(["--json", "--timeout", "20", "--ports", str(port)], prefix)
    wait_bound(port, prefix, proc)
    send_from(b"hello", port)
    time.sleep(0.3)
    send_from(PAYLOAD, port)
    status, out, err = finish(proc)
    got, summary = packets(out)
    check("non-magic reported, then the magic packet ends the run",
          status == 0 and len(got) == 2 and got[0]["magic"] is False and got[0]["reason"] == "no-sync"
          and got[1]["magic"] is True and got[1]["target_mac"] == MAC and summary[-1]["ended"] == "count",
          (status, out, err))

    # The text lines show local time with its offset (a zone without summer
    # time, so that the offset is known); the JSON lines keep UTC.
    proc = start(["--timeout", "20", "--ports", str(port)], prefix, env=dict(os.environ, TZ="CST-8"))
    wait_bound(port, prefix, proc)
    sent_at = time.time()
    send_from(PAYLOAD, port)
    status, out, err = finish(proc)
    text = out.decode(errors="replace")
    stamp = re.search(r"^\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\.\d{3}\+08:00\] udp4 ", text, re.M)
    shown = stamp and datetime.datetime.strptime(stamp.group(1), "%Y-%m-%d %H:%M:%S")
    local = datetime.datetime.utcfromtimestamp(sent_at + 8 * 3600)
    check("text lines: local time with its offset", status == 0 and shown
          and abs((shown - local).total_seconds()) < 10, (status, text[:600], local))

    # Packets for another MAC do not count: the timeout ends the run with 1.
    port = port_base + 1
    proc = start(["--json", "--timeout", "3", "--ports", str(port), "--mac", "00-11-22-33-44-66"], prefix)
    wait_bound(port, prefix, proc)
    send_from(PAYLOAD, port)
    status, out, err = finish(proc)
    got, summary = packets(out)
    check("another MAC: status 1 at the timeout",
          status == 1 and len(got) == 1 and got[0]["counted"] is False and summary[-1]["ended"] == "timeout",
          (status, out, err))
    # Nothing matched: on Windows the summary says what the firewall does
    # to the port (Wine leaves the policy unimplemented: "unread", with the
    # system's reason); elsewhere it says nothing of a firewall.
    firewall = summary[-1].get("firewall") if summary else None
    if windows:
        check("nothing matched: the firewall's word", firewall is not None and firewall["state"] in
              ("unread", "off", "block-all-inbound", "on") and (firewall["state"] != "unread" or firewall["error"]),
              summary)
        status, out, err = finish(start(["--timeout", "1", "--ports", str(port)], prefix))
        check("nothing matched: the firewall line", status == 1 and "\nWindows 防火墙: " in out.decode(),
              (status, out.decode(errors="replace")))
    else:
        check("nothing matched: no firewall member off Windows", firewall is None, summary)

    # --output holds exactly what standard output shows; an existing file
    # is not overwritten, --append adds to it.
    port = port_base + 2
    tmp = tempfile.mkdtemp(prefix="netrouse-listen-")
    try:
        path = os.path.join(tmp, "wol 记录.jsonl")
        shown = ("Z:" + path.replace("/", "\\")) if windows else path
        proc = start(["--json", "--timeout", "20", "--ports", str(port), "--output", shown], prefix)
        wait_bound(port, prefix, proc)
        send_from(PAYLOAD, port)
        status, out, err = finish(proc)
        written = open(path, "rb").read()
        check("--output equals standard output", status == 0 and written == out and written.endswith(b"\n")
              and not written.startswith(b"\xef\xbb\xbf"), (status, out, written, err))
        status, out, err = finish(start(["--timeout", "1", "--ports", str(port), "--output", shown], prefix))
        check("--output refuses an existing file", status == 2 and out == b"" and open(path, "rb").read() == written,
              (status, out, err.decode(errors="replace")))
        proc = start(["--json", "--timeout", "20", "--ports", str(port), "--output", shown, "--append"], prefix)
        wait_bound(port, prefix, proc)
        send_from(PAYLOAD, port)
        status, out, err = finish(proc)
        check("--append adds to the file", status == 0 and open(path, "rb").read() == written + out, (status, err))
        # --append to a file cut mid-line starts a new line.
        path = os.path.join(tmp, "cut.jsonl")
        shown = ("Z:" + path.replace("/", "\\")) if windows else path
        with open(path, "wb") as f:
            f.write(b'{"type":"packet","cut')
        status, out, err = finish(start(["--timeout", "1", "--ports", str(port), "--output", shown, "--append"],
                                        prefix))
        lines = open(path, "rb").read().split(b"\n")
        check("--append after a cut line: a new line first", lines[0] == b'{"type":"packet","cut'
              and lines[1].startswith(b'{"type":"summary"'), lines[:2])
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    # A reader that stalls: the pipe fills, and the run still ends at its
    # --timeout (two seconds more for the summary) with status 4, the counts
    # on standard error and the summary in the --output file.
    port = port_base + 4
    tmp = tempfile.mkdtemp(prefix="netrouse-stall-")
    try:
        path = os.path.join(tmp, "out.jsonl")
        shown = ("Z:" + path.replace("/", "\\")) if windows else path
        proc = start(["--json", "--count", "0", "--timeout", "3", "--ports", str(port), "--output", shown], prefix)
        wait_bound(port, prefix, proc)
        subprocess.run(list(sender_prefix) + [sys.executable, "-c",
                       "import socket,sys; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
                       "for _ in range(1500): s.sendto(bytes.fromhex(sys.argv[1]),(sys.argv[2],int(sys.argv[3])))",
                       PAYLOAD.hex(), address, str(port)], check=True)
        began = time.monotonic()
        try:
            proc.wait(timeout=30)  # standard output is never read until it ends
        except subprocess.TimeoutExpired:
            proc.kill()
        took = time.monotonic() - began
        status, out, err = finish(proc)
        lines = open(path, "rb").read().splitlines()
        text = err.decode(errors="replace")
        check(f"a stalled reader: the run ends at its timeout ({took:.1f} s), status 4, counts on stderr",
              status == 4 and took < 15 and "到时间时读取方仍没有读取" in text and "到停止时共收到" in text
              and lines and b'"ended":"output-failed"' in lines[-1], (status, took, text[-600:], lines[-1:]))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    # A port in use: named (with its holder where the system tells), and
    # status 3 when nothing else could be opened.
    port = port_base + 3
    with holding(prefix or sender_prefix, port, BIND_4 + "; " + BIND_6):
        status, out, err = finish(start(["--ports", str(port), "--timeout", "2"], prefix))
        text = err.decode(errors="replace")
        named = windows or "python" in text  # under Wine a Linux holder has no Windows process
        check("port in use: status 3, the port named", status == 3 and f"udp4 {port}" in text
              and "端口已被" in text and named and out == b"", (status, text))
        status, out, err = finish(start(["--ports", f"{port},{port + 10}", "--timeout", "1"], prefix))
        check("port in use: the others are listened on", status == 1 and f"udp4 {port + 10}" in out.decode()
              and f"udp4 {port}" in err.decode(), (status, out.decode(), err.decode()))


if windows:
    # --raw is refused: Windows has no raw frames without a capture driver.
    status, out, err = finish(start(["--raw"]))
    check("--raw refused on Windows", status == 2 and out == b"" and "抓包驱动" in err.decode(), (status, err))
    # Sent by the diagnosis on this very machine, over loopback: shown, but
    # it crossed no network, so it proves nothing and is not counted.
    proc = start(["--json", "--timeout", "5", "--ports", "47120"])
    wait_bound(47120, (), proc)
    tools = tempfile.mkdtemp(prefix="netrouse-none-")
    env = dict(os.environ, WINEPATH="Z:" + tools.replace("/", "\\"))
    subprocess.run(emulator + [netrouse, "--interface", "lo", "--target-mac", MAC, "--broadcast", "127.0.0.1",
                               "--port", "47120", "--send-wol"], stdout=subprocess.DEVNULL, env=env)
    shutil.rmtree(tools, ignore_errors=True)
    status, out, err = finish(proc)
    got, summary = packets(out)
    check("the diagnosis's own packet: shown, not counted", status == 1 and len(got) == 1
          and got[0]["source"] == "127.0.0.1" and got[0]["port"] == 47120 and got[0]["counted"] is False
          and got[0]["not_counted"] == "self-sent" and summary[-1]["not_counted"] == {"self-sent": 1},
          (status, out, err))

if os.geteuid() != 0 or not shutil.which("ip"):
    skip("the listener's namespace tests need root and iproute2")
ns, peer = f"nrlisten-{os.getpid()}", f"nrlisten-{os.getpid()}-t"


def ip(*args):
    subprocess.run(["ip"] + list(args), check=True)


nets = Namespaces(ns, peer)
try:
    # Two machines over two links: eth-wol/wol-peer (192.168.50.0/24) and
    # eth-two/two-peer (10.77.0.0/24); the listener runs on the second
    # machine ("peer"), whose cards are wol-peer (MAC) and two-peer.
    ip("-n", ns, "link", "add", "eth-wol", "address", "02:00:00:00:50:05", "type", "veth", "peer", "name",
       "wol-peer", "netns", peer)
    ip("-n", peer, "link", "set", "wol-peer", "address", MAC)
    ip("-n", ns, "link", "add", "eth-two", "type", "veth", "peer", "name", "two-peer", "netns", peer)
    ip("-n", ns, "addr", "add", "192.168.50.5/24", "dev", "eth-wol")
    ip("-n", peer, "addr", "add", "192.168.50.20/24", "dev", "wol-peer")
    ip("-n", ns, "addr", "add", "10.77.0.5/24", "dev", "eth-two")
    ip("-n", peer, "addr", "add", "10.77.0.20/24", "dev", "two-peer")
    for n, dev in ((ns, "eth-wol"), (peer, "wol-peer"), (ns, "eth-two"), (peer, "two-peer")):
        ip("-n", n, "link", "set", dev, "up")
    ipPath = shutil.which("ip")
    in_ns, in_peer = [ipPath, "netns", "exec", ns], [ipPath, "netns", "exec", peer]
    stop_wine(emulator)

    if not windows:
        # The diagnosis sends from one machine; the listener on the other sees it.
        proc = start(["--json", "--timeout", "10"], in_peer)
        wait_bound(9, in_peer, proc)
        tools = tempfile.mkdtemp(prefix="netrouse-none-")
        sent = subprocess.run(in_ns + [netrouse, "--json", "--interface", "eth-wol", "--target-mac", MAC,
                                       "--broadcast", "192.168.50.255", "--send-wol"],
                              stdout=subprocess.PIPE, env=dict(os.environ, PATH=tools))
        shutil.rmtree(tools, ignore_errors=True)
        status, out, err = finish(proc)
        got, summary = packets(out)
        want = {"transport": "udp4", "source": "192.168.50.5", "destination": "192.168.50.255",
                "destination_kind": "broadcast", "port": 9, "interface": "wol-peer", "length": 102,
                "magic": True, "target_mac": MAC, "local_interface": "wol-peer", "counted": True}
        check("the diagnosis's broadcast arrives in the other namespace",
              sent.returncode == 0 and status == 0 and len(got) == 1
              and all(got[0].get(k) == v for k, v in want.items()) and summary[-1]["status"] == 0,
              (sent.stdout[-300:], status, out, err))

    common(in_peer, "192.168.50.20", 40100, in_ns)

    # Said at the start: a --mac that is no card of this machine; what
    # ends the run; a timeout beyond thirty days is a command-line error.
    status, out, err = finish(start(["--mac", "00:11:22:33:44:66", "--count", "0", "--timeout", "1", "--ports",
                                     "40250"], in_peer))
    check("--mac of no local card said at start; the banner says what ends the run",
          status == 1 and "注意: --mac 00:11:22:33:44:66 不是本机任何网卡的地址" in err.decode(errors="replace")
          and out.decode(errors="replace").splitlines()[0].endswith("；1 秒后或按 Ctrl+C 时结束。"),
          (status, out.decode(errors="replace"), err.decode(errors="replace")))
    status, out, err = finish(start(["--timeout", "2592001"], in_peer))
    check("--timeout beyond 30 days: command-line error", status == 2 and out == b"", (status, err))

    # The text folds only what agrees on everything it shows: a broadcast
    # to one port and a unicast to another from one source are two lines.
    port = 40260
    proc = start(["--count", "0", "--timeout", "3", "--ports", f"{port},{port + 1}"], in_peer)
    wait_bound(port + 1, in_peer, proc)
    send_in(in_ns, PAYLOAD, "192.168.50.255", port)
    send_in(in_ns, PAYLOAD, "192.168.50.20", port + 1)
    status, out, err = finish(proc)
    text = out.decode(errors="replace")
    check("fold: broadcast and unicast to other ports are two lines",
          f"→ 192.168.50.255（广播），端口 {port}，" in text and f"→ 192.168.50.20（单播），端口 {port + 1}，" in text
          and "相同的包" not in text, text)

    # What proves nothing is shown and not counted, and the run ends with 1:
    # a magic packet for another machine, one this machine sent itself, and
    # one for wol-peer that arrived on two-peer.
    port = 40300
    proc = start(["--json", "--timeout", "4", "--ports", str(port)], in_peer)
    wait_bound(port, in_peer, proc)
    other = b"\xff" * 6 + bytes.fromhex("001122334455") * 16
    send_in(in_ns, other, "192.168.50.255", port)
    send_in(in_peer, PAYLOAD, "192.168.50.20", port)
    send_in(in_ns, PAYLOAD, "10.77.0.20", port)
    status, out, err = finish(proc)
    got, summary = packets(out)
    reasons = sorted(p.get("not_counted", "") for p in got)
    check("unproven packets: shown, not counted, status 1",
          status == 1 and reasons == ["not-local-card", "other-card", "self-sent"]
          and summary[-1]["matched"] == 0
          and summary[-1]["not_counted"] == {"not-local-card": 1, "self-sent": 1, "other-card": 1},
          (status, out, err))
    proc = start(["--timeout", "4", "--ports", str(port)], in_peer)
    wait_bound(port, in_peer, proc)
    send_in(in_ns, PAYLOAD, "10.77.0.20", port)
    status, out, err = finish(proc)
    text = out.decode(errors="replace")
    check("another card: both names in the conclusion", status == 1
          and "发给本机网卡 wol-peer 的魔术包，却是从网卡 two-peer 收到的" in text, (status, text))

    if not windows:
        # Raw frames: an EtherType 0x0842 frame and a magic payload to a
        # UDP port nobody listens on, both with the sender's MAC.
        proc = start(["--json", "--raw", "--count", "2", "--timeout", "20", "--ports", "9"], in_peer)
        wait_bound(9, in_peer, proc)
        time.sleep(0.3)  # the packet socket opens after the UDP ones
        frame = bytes.fromhex("ffffffffffff" "020000005005" "0842") + PAYLOAD
        subprocess.run(in_ns + [sys.executable, "-c",
                                "import socket,sys; s=socket.socket(socket.AF_PACKET,socket.SOCK_RAW);"
                                "s.bind(('eth-wol',0)); s.send(bytes.fromhex(sys.argv[1]))", frame.hex()], check=True)
        send_in(in_ns, PAYLOAD, "192.168.50.20", 40000)
        status, out, err = finish(proc)
        got, _ = packets(out)
        kinds = sorted((p["transport"], p.get("port", 0), p.get("source_mac"), p["target_mac"]) for p in got)
        check("raw: 0x0842 frame and UDP to any port, with the source MAC", status == 0 and kinds == [
            ("ethertype-0x0842", 0, "02:00:00:00:50:05", MAC), ("udp4", 40000, "02:00:00:00:50:05", MAC)],
            (status, out, err))

        # --raw as the card's view. A datagram for this card's MAC to a port
        # we listen on but to an address that is not this machine's: the
        # card got it, no socket did — shown as such and counted (a sleeping
        # card would wake), the network not blamed.
        def send_frame(hexframe, dev="eth-wol"):
            subprocess.run(in_ns + [sys.executable, "-c",
                                    "import socket,sys; s=socket.socket(socket.AF_PACKET,socket.SOCK_RAW);"
                                    "s.bind((sys.argv[2],0)); s.send(bytes.fromhex(sys.argv[1]))", hexframe, dev],
                           check=True)

        def udp4_frame(dst_mac, dst_ip, port, payload):
            import struct
            udp = struct.pack("!HHHH", 40000, port, 8 + len(payload), 0) + payload
            header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, 17, 0,
                                 bytes([192, 168, 50, 5]), bytes(dst_ip))
            words = sum(struct.unpack("!10H", header))
            words = (words & 0xFFFF) + (words >> 16)
            header = header[:10] + struct.pack("!H", ~words & 0xFFFF) + header[12:]
            return (bytes.fromhex(dst_mac.replace(":", "")) + bytes.fromhex("020000005005") + b"\x08\x00"
                    + header + udp).hex()

        port = 40700
        proc = start(["--json", "--raw", "--timeout", "3", "--count", "0", "--ports", str(port)], in_peer)
        wait_bound(port, in_peer, proc)
        time.sleep(0.3)  # the packet socket opens after the UDP ones
        send_frame(udp4_frame(MAC, [192, 168, 50, 99], port, PAYLOAD))  # a stale address
        send_in(in_ns, PAYLOAD, "192.168.50.20", port)                 # and one that gets through
        status, out, err = finish(proc)
        got, summary = packets(out)
        stale = [p for p in got if p.get("destination") == "192.168.50.99"]
        through = [p for p in got if p.get("destination") == "192.168.50.20"]
        check("raw: the card got it, the program did not; the delivered one reported once",
              status == 0 and len(stale) == 1 and stale[0].get("reached_program") is False
              and stale[0]["counted"] is True and len(through) == 1 and "reached_program" not in through[0],
              (status, out, err))
        proc = start(["--raw", "--timeout", "2", "--ports", str(port)], in_peer)
        wait_bound(port, in_peer, proc)
        time.sleep(0.3)
        send_frame(udp4_frame(MAC, [192, 168, 50, 99], port, PAYLOAD))
        status, out, err = finish(proc)
        text = out.decode(errors="replace")
        check("raw: the text says it reached the card, not the program, and blames no network",
              status == 0 and "到达网卡但未交给程序（防火墙或地址不符）" in text and "网络路径没有问题" in text, text)
        # The same with a host firewall's drop rule, where nftables is here.
        nft = shutil.which("nft")
        has_nft = nft and subprocess.run(in_peer + [nft, "add", "table", "inet", "nrtest"],
                                         stderr=subprocess.DEVNULL).returncode == 0
        if has_nft:
            subprocess.run(in_peer + [nft, "add", "chain", "inet", "nrtest", "input",
                                      "{ type filter hook input priority 0 ; }"], check=True)
            subprocess.run(in_peer + [nft, "add", "rule", "inet", "nrtest", "input", "udp", "dport", str(port),
                                      "drop"], check=True)
            proc = start(["--json", "--raw", "--timeout", "3", "--ports", str(port)], in_peer)
            wait_bound(port, in_peer, proc)
            time.sleep(0.3)
            send_in(in_ns, PAYLOAD, "192.168.50.20", port)
            status, out, err = finish(proc)
            got, _ = packets(out)
            check("raw: a firewall's drop is shown as reaching the card, not the program",
                  status == 0 and len(got) == 1 and got[0].get("reached_program") is False, (status, out, err))
            subprocess.run(in_peer + [nft, "delete", "table", "inet", "nrtest"])
        else:
            print("SKIP: no nftables here; the stale address above shows the same path")

        # A unicast frame for another host's MAC, and a QinQ frame: shown as
        # what they are.
        proc = start(["--json", "--raw", "--timeout", "3", "--count", "0", "--ports", "9"], in_peer)
        wait_bound(9, in_peer, proc)
        time.sleep(0.3)
        send_frame("020000009999" "020000005005" "0842" + PAYLOAD.hex())
        send_frame("ffffffffffff" "020000005005" "88a8" "0064" "8100" "000a" "0842" + PAYLOAD.hex())
        status, out, err = finish(proc)
        got, _ = packets(out)
        other = [p for p in got if p.get("destination") == "02:00:00:00:99:99"]
        qinq = [p for p in got if p.get("inner_vlan") is not None]
        check("raw: another host's frame not counted; both tags of a QinQ frame",
              len(other) == 1 and other[0]["not_counted"] == "other-host" and len(qinq) == 1
              and qinq[0]["vlan"] == 100 and qinq[0]["inner_vlan"] == 10, (status, out, err))

        # One frame on a bridge's port and on the bridge: one arrival.
        ip("-n", ns, "link", "add", "eth-br", "type", "veth", "peer", "name", "br-port", "netns", peer)
        ip("-n", peer, "link", "add", "br-test", "type", "bridge")
        ip("-n", peer, "link", "set", "br-port", "master", "br-test")
        for n, dev in ((ns, "eth-br"), (peer, "br-port"), (peer, "br-test")):
            ip("-n", n, "link", "set", dev, "up")
        proc = start(["--json", "--raw", "--timeout", "3", "--count", "0", "--ports", "9"], in_peer)
        wait_bound(9, in_peer, proc)
        time.sleep(0.5)
        send_frame("ffffffffffff" "020000005005" "0842" + PAYLOAD.hex(), "eth-br")
        status, out, err = finish(proc)
        got, _ = packets(out)
        check("raw: a bridge's port and the bridge give one arrival",
              len(got) == 1 and got[0]["interface"] in ("br-port", "br-test"), (status, out, err))

        # A flood while the listener is stopped: the kernel's drops are
        # counted and said, not silently left out; what was queued by the
        # timeout is read before the verdict.
        def flood_while_stopped(port, timeout, extra=()):
            """60,000 datagrams while the listener is stopped; resumed past its timeout."""
            proc = start(["--json", *extra, "--timeout", str(timeout), "--count", "1000000", "--ports", str(port)],
                         in_peer)
            wait_bound(port, in_peer, proc)
            if extra:
                time.sleep(0.3)  # the packet socket opens after the UDP ones
            proc.send_signal(signal.SIGSTOP)
            subprocess.run(in_ns + [sys.executable, "-c",
                                    "import socket,sys; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM);"
                                    "p=bytes.fromhex(sys.argv[1]); a=('192.168.50.20',int(sys.argv[2]))\n"
                                    "for _ in range(60000): s.sendto(p,a)", PAYLOAD.hex(), str(port)], check=True)
            time.sleep(timeout)  # past the timeout
            proc.send_signal(signal.SIGCONT)
            return finish(proc)

        status, out, err = flood_while_stopped(40400, 2)
        got, summary = packets(out)
        dropped = summary[-1].get("dropped", 0) if summary else 0
        check(f"flood: {len(got)} read, {dropped} dropped by the socket, 60000 sent",
              summary and dropped > 0 and len(got) > 4096 and len(got) + dropped <= 60000
              and summary[-1]["matched"] == len(got), (status, err, summary))

        # The same flood with --raw: a datagram the socket got and the packet
        # socket saw is one arrival; one only the packet socket saw is the
        # UDP queue's overflow (the kernel's drop, not a firewall); drops are
        # counted once per datagram, so received + dropped never exceeds what
        # was sent (before, each socket's drops were added up and the
        # overflow's copies blamed a firewall).
        status, out, err = flood_while_stopped(40410, 3, ["--raw"])
        got, summary = packets(out)
        last = summary[-1] if summary else {}
        blamed = [p for p in got if p.get("undelivered") == "unexplained"]
        full = [p for p in got if p.get("undelivered") == "queue-full"]
        check(f"raw flood: {last.get('received')} received ({len(full)} only by the packet socket), "
              f"{last.get('dropped', 0)} dropped, 60000 sent; none blamed on a firewall",
              last and not blamed and last["received"] == len(got) and last.get("queue_full", 0) == len(full)
              and last["received"] + last.get("dropped", 0) <= 60000 and last["received"] > 4096,
              (status, err, last, blamed[:2]))

        # A datagram larger than the link's MTU leaves in fragments: the
        # packet socket sees the first, the socket the whole datagram — one
        # arrival, not a second one blaming a firewall.
        port = 40420
        proc = start(["--json", "--raw", "--timeout", "3", "--count", "0", "--ports", str(port)], in_peer)
        wait_bound(port, in_peer, proc)
        time.sleep(0.3)
        send_in(in_ns, PAYLOAD + bytes(3000), "192.168.50.20", port)
        status, out, err = finish(proc)
        got, _ = packets(out)
        check("raw: a fragmented datagram is one arrival, delivered",
              len(got) == 1 and "reached_program" not in got[0] and got[0]["length"] == len(PAYLOAD) + 3000,
              (status, out, err))

        # IPv6 sources are bracketed before their port; a holder's name from
        # the system is shown with its control characters escaped.
        ip("-n", ns, "addr", "add", "2001:db8::5/64", "dev", "eth-wol", "nodad")
        ip("-n", peer, "addr", "add", "2001:db8::20/64", "dev", "wol-peer", "nodad")
        port = 40270
        proc = start(["--timeout", "3", "--ports", str(port)], in_peer)
        wait_bound(port, in_peer, proc)
        subprocess.run(in_ns + [sys.executable, "-c",
                                "import socket,sys; s=socket.socket(socket.AF_INET6,socket.SOCK_DGRAM);"
                                "s.bind(('2001:db8::5',40000)); s.sendto(bytes.fromhex(sys.argv[1]),('2001:db8::20',int(sys.argv[2])))",
                                PAYLOAD.hex(), str(port)], check=True)
        status, out, err = finish(proc)
        text = out.decode(errors="replace")
        check("IPv6: [2001:db8::5]:40000 in the text", status == 0 and "udp6 [2001:db8::5]:40000 → 2001:db8::20" in text,
              text)
        port = 40280
        with holding(in_peer, port, "ctypes.CDLL(None).prctl(15, b'evil\\x1b[2J', 0, 0, 0)\n" + BIND_4):
            status, out, err = finish(start(["--ports", str(port), "--timeout", "1"], in_peer))
            text = err.decode(errors="replace")
            check("holder's name escaped", "evil\\x1b[2J" in text and "\x1b" not in text, text)

        # A port another program holds for IPv6 only: the holder is named,
        # never the listener itself (which holds the IPv4 socket).
        port = 40500
        with holding(in_peer, port, BIND_6):
            status, out, err = finish(start(["--ports", str(port), "--timeout", "1"], in_peer))
            text = err.decode(errors="replace")
            check("udp6 held elsewhere: the holder named, not the listener",
                  f"udp6 {port}" in text and "python" in text and "netrouse" not in text
                  and f"未能监听 udp6 {port}" in out.decode(errors="replace"), (status, text, out))

        # Output that survives what disks and terminals do.
        port = 40600
        tmp = tempfile.mkdtemp(prefix="netrouse-out-")
        try:
            # A full disk: the run ends at once with status 4 and says so.
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", tmp], check=True)
            try:
                proc = start(["--json", "--count", "0", "--timeout", "20", "--ports", str(port), "--output",
                              os.path.join(tmp, "full.jsonl")], in_peer)
                wait_bound(port, in_peer, proc)
                subprocess.run(in_ns + [sys.executable, "-c",
                                        "import socket,sys,time; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
                                        "for _ in range(400): s.sendto(bytes.fromhex(sys.argv[1]),('192.168.50.20',int(sys.argv[2]))); time.sleep(0.001)",
                                        PAYLOAD.hex(), str(port)], check=True)
                start_wait = time.monotonic()
                status, out, err = finish(proc)
                text = err.decode(errors="replace")
                check("full disk: status 4 at once, said on standard error",
                      status == 4 and "写入 --output 文件失败：设备上没有空间（ENOSPC）" in text
                      and time.monotonic() - start_wait < 10, (status, text))
            finally:
                subprocess.run(["umount", tmp])
            # Standard output that cannot take the report: status 4.
            with open("/dev/full", "wb") as full:
                proc = subprocess.Popen(in_peer + [listener, "--timeout", "5", "--ports", str(port)], stdout=full,
                                        stderr=subprocess.PIPE)
                _, err = proc.communicate(timeout=30)
            check("/dev/full: status 4, said on standard error", proc.returncode == 4
                  and "写入标准输出失败：设备上没有空间（ENOSPC）" in err.decode(errors="replace"),
                  (proc.returncode, err.decode(errors="replace")))
            # Standard output closed by the shell: --output does not take its
            # place, so the text report never lands in the JSON file.
            path = os.path.join(tmp, "closed.jsonl")
            subprocess.run(in_peer + ["sh", "-c", 'exec "$0" --timeout 1 --ports "$1" --output "$2" >&-',
                                      listener, str(port), path], stderr=subprocess.DEVNULL)
            written = open(path, "rb").read()
            check("stdout closed: the file holds JSON lines only, created 0600",
                  written.startswith(b'{"type":"summary"') and "正在监听".encode() not in written
                  and os.stat(path).st_mode & 0o777 == 0o600, written[:200])
            # A FIFO nobody reads: the open gives up with the timeout.
            fifo = os.path.join(tmp, "fifo")
            os.mkfifo(fifo)
            began = time.monotonic()
            status, out, err = finish(start(["--timeout", "2", "--ports", str(port), "--output", fifo, "--append"],
                                            in_peer))
            check("FIFO without a reader: given up with the timeout", status == 2
                  and time.monotonic() - began < 10 and "没有程序在读这个 FIFO" in err.decode(errors="replace"),
                  (status, err.decode(errors="replace")))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)

        # A dropped SSH session (SIGHUP) ends the run like SIGTERM, with the
        # summary written; SIGTERM while standard output's reader stalls
        # ends it too.
        proc = start(["--json", "--ports", str(port)], in_peer)
        wait_bound(port, in_peer, proc)
        proc.send_signal(signal.SIGHUP)
        status, out, err = finish(proc, timeout=10)
        _, summary = packets(out)
        check("SIGHUP: the summary written, status 1", status == 1 and summary
              and summary[-1]["ended"] == "interrupt", (status, out, err))
        read_end, write_end = os.pipe()
        proc = subprocess.Popen(in_peer + [listener, "--json", "--count", "0", "--ports", str(port)],
                                stdout=write_end, stderr=subprocess.PIPE)
        os.close(write_end)
        wait_bound(port, in_peer, proc)
        subprocess.run(in_ns + [sys.executable, "-c",
                                "import socket,sys; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
                                "for _ in range(3000): s.sendto(bytes.fromhex(sys.argv[1]),('192.168.50.20',int(sys.argv[2])))",
                                PAYLOAD.hex(), str(port)], check=True)
        time.sleep(1)  # the pipe is full by now, nobody reading it
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=10)
            ended = True
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            ended = False
        os.close(read_end)
        check("SIGTERM with a stalled reader: the run ends", ended and proc.returncode != 0, proc.returncode)

        # Without privileges: what is missing is said, and what can be
        # listened on is (port 9 needs root, raw frames CAP_NET_RAW).
        unprivileged = in_peer + ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        status, out, err = finish(start(["--raw", "--ports", "9,40200", "--timeout", "1"], unprivileged))
        text = err.decode(errors="replace")
        check("unprivileged: the missing rights named (no Windows hint), the rest listened on",
              status == 1 and "CAP_NET_RAW" in text and "CAP_NET_BIND_SERVICE" in text and "Windows" not in text
              and "udp4 40200" in out.decode(), (status, out.decode(), text))
finally:
    stop_wine(emulator)
    nets.close()

check(f"every JSON line of the runs above holds to schema/netrouse-listen-line.schema.json ({schema_checked} lines)",
      schema_checked > 0 and not schema_problems, schema_problems[:5])
suite.finish()
