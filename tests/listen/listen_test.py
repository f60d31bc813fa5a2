#!/usr/bin/env python3
"""netrouse-listen as an administrator uses it. For the Linux build, in
two network namespaces joined by a veth pair: the diagnosis sends a magic
packet from one, the listener reports it in the other; raw frames, a port
in use, missing privileges. For the Windows build, under Wine on loopback:
the UDP cases and the refusal of --raw. Both: --output equals standard
output. No traffic leaves the namespaces or loopback.

Usage: listen_test.py LISTENER NETROUSE PLATFORM [EMULATOR]
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

listener, netrouse, platform = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
emulator = sys.argv[4:]
windows = platform == "windows"
failures = []
MAC = "00:11:22:33:44:55"
PAYLOAD = b"\xff" * 6 + bytes.fromhex(MAC.replace(":", "")) * 16


def check(name, ok, detail=""):
    print(("ok: " if ok else "FAIL: ") + name + ("" if ok else "\n  " + str(detail)[:2000]), flush=True)
    if not ok:
        failures.append(name)


def packets(out):
    lines = [json.loads(line) for line in out.decode().splitlines() if line.strip()]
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


# ---------------------------------------------------------------- both builds
def common(prefix, address, port_base, sender_prefix=()):
    """UDP cases on the given address, run in prefix (a namespace, or none)."""
    py = list(sender_prefix) + [sys.executable, "-c"]
    sender = ("import socket,sys; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM);"
              "s.setsockopt(socket.SOL_SOCKET,socket.SO_BROADCAST,1);"
              "s.sendto(bytes.fromhex(sys.argv[1]),(sys.argv[2],int(sys.argv[3])))")

    def send_from(payload, port):
        subprocess.run(py + [sender, payload.hex(), address, str(port)], check=True)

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
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    # A port in use: named (with its holder where the system tells), and
    # status 3 when nothing else could be opened.
    port = port_base + 3
    holder = subprocess.Popen(list(sender_prefix if not prefix else prefix) + [sys.executable, "-c",
                              "import socket,time,sys; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM);"
                              "s.bind(('0.0.0.0',int(sys.argv[1]))); t=socket.socket(socket.AF_INET6,socket.SOCK_DGRAM);"
                              "t.setsockopt(socket.IPPROTO_IPV6,socket.IPV6_V6ONLY,1); t.bind(('::',int(sys.argv[1])));"
                              "print('held',flush=True); time.sleep(60)", str(port)],
                              stdout=subprocess.PIPE)
    holder.stdout.readline()
    try:
        status, out, err = finish(start(["--ports", str(port), "--timeout", "2"], prefix))
        text = err.decode(errors="replace")
        named = windows or "python" in text  # under Wine a Linux holder has no Windows process
        check("port in use: status 3, the port named", status == 3 and f"udp4 {port}" in text
              and "端口已被" in text and named and out == b"", (status, text))
        status, out, err = finish(start(["--ports", f"{port},{port + 10}", "--timeout", "1"], prefix))
        check("port in use: the others are listened on", status == 1 and f"udp4 {port + 10}" in out.decode()
              and f"udp4 {port}" in err.decode(), (status, out.decode(), err.decode()))
    finally:
        holder.kill()
        holder.wait()


if windows:
    # --raw is refused: Windows has no raw frames without a capture driver.
    status, out, err = finish(start(["--raw"]))
    check("--raw refused on Windows", status == 2 and out == b"" and "抓包驱动" in err.decode(), (status, err))
    common((), "127.0.0.1", 47100)
    # Sent from this machine by the diagnosis itself, on loopback.
    proc = start(["--json", "--timeout", "20", "--ports", "47120"])
    wait_bound(47120, (), proc)
    tools = tempfile.mkdtemp(prefix="netrouse-none-")
    env = dict(os.environ, WINEPATH="Z:" + tools.replace("/", "\\"))
    subprocess.run(emulator + [netrouse, "--interface", "lo", "--target-mac", MAC, "--broadcast", "127.0.0.1",
                               "--port", "47120", "--send-wol"], stdout=subprocess.DEVNULL, env=env)
    shutil.rmtree(tools, ignore_errors=True)
    status, out, err = finish(proc)
    got, _ = packets(out)
    check("the diagnosis's packet arrives", status == 0 and len(got) == 1 and got[0]["source"] == "127.0.0.1"
          and got[0]["port"] == 47120 and got[0]["target_mac"] == MAC, (status, out, err))
else:
    if os.geteuid() != 0 or not shutil.which("ip"):
        print("SKIP: the listener's namespace tests need root and iproute2")
        sys.exit(1 if os.environ.get("CI") else 77)  # where CI is set, a skip fails
    ns, peer = f"nrlisten-{os.getpid()}", f"nrlisten-{os.getpid()}-t"

    def ip(*args):
        subprocess.run(["ip"] + list(args), check=True)

    try:
        ip("netns", "add", ns)
        ip("netns", "add", peer)
        ip("-n", ns, "link", "set", "lo", "up")
        ip("-n", peer, "link", "set", "lo", "up")
        ip("-n", ns, "link", "add", "eth-wol", "address", "02:00:00:00:50:05", "type", "veth", "peer", "name",
           "wol-peer", "netns", peer)
        ip("-n", peer, "link", "set", "wol-peer", "address", "02:00:00:00:50:14")
        ip("-n", ns, "addr", "add", "192.168.50.5/24", "dev", "eth-wol")
        ip("-n", peer, "addr", "add", "192.168.50.20/24", "dev", "wol-peer")
        ip("-n", ns, "link", "set", "eth-wol", "up")
        ip("-n", peer, "link", "set", "wol-peer", "up")
        ipPath = shutil.which("ip")
        in_ns, in_peer = [ipPath, "netns", "exec", ns], [ipPath, "netns", "exec", peer]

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
                "magic": True, "target_mac": MAC, "counted": True}
        check("the diagnosis's broadcast arrives in the other namespace",
              sent.returncode == 0 and status == 0 and len(got) == 1
              and all(got[0].get(k) == v for k, v in want.items()) and summary[-1]["status"] == 0,
              (sent.stdout[-300:], status, out, err))

        common(in_peer, "192.168.50.20", 40100, in_ns)

        # Raw frames: an EtherType 0x0842 frame and a magic payload to a
        # UDP port nobody listens on, both with the sender's MAC.
        proc = start(["--json", "--raw", "--count", "2", "--timeout", "20", "--ports", "9"], in_peer)
        wait_bound(9, in_peer, proc)
        time.sleep(0.3)  # the packet socket opens after the UDP ones
        frame = bytes.fromhex("ffffffffffff" "020000005005" "0842") + PAYLOAD
        subprocess.run(in_ns + [sys.executable, "-c",
                                "import socket,sys; s=socket.socket(socket.AF_PACKET,socket.SOCK_RAW);"
                                "s.bind(('eth-wol',0)); s.send(bytes.fromhex(sys.argv[1]))", frame.hex()], check=True)
        subprocess.run(in_ns + [sys.executable, "-c",
                                "import socket,sys; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM);"
                                "s.sendto(bytes.fromhex(sys.argv[1]),('192.168.50.20',40000))", PAYLOAD.hex()],
                       check=True)
        status, out, err = finish(proc)
        got, _ = packets(out)
        kinds = sorted((p["transport"], p.get("port", 0), p.get("source_mac"), p["target_mac"]) for p in got)
        check("raw: 0x0842 frame and UDP to any port, with the source MAC", status == 0 and kinds == [
            ("ethertype-0x0842", 0, "02:00:00:00:50:05", MAC), ("udp4", 40000, "02:00:00:00:50:05", MAC)],
            (status, out, err))

        # Without privileges: what is missing is said, and what can be
        # listened on is (port 9 needs root, raw frames CAP_NET_RAW).
        unprivileged = in_peer + ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        status, out, err = finish(start(["--raw", "--ports", "9,40200", "--timeout", "1"], unprivileged))
        text = err.decode(errors="replace")
        check("unprivileged: the missing rights named, the rest listened on",
              status == 1 and "CAP_NET_RAW" in text and "CAP_NET_BIND_SERVICE" in text
              and "udp4 40200" in out.decode(), (status, out.decode(), text))
    finally:
        subprocess.run(["ip", "netns", "del", ns], stderr=subprocess.DEVNULL)
        subprocess.run(["ip", "netns", "del", peer], stderr=subprocess.DEVNULL)

print(f"{len(failures)} failed")
sys.exit(1 if failures else 0)
