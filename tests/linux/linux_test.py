#!/usr/bin/env python3
"""The Linux program as an administrator runs it, in a network namespace
and a mount namespace made by the test: a veth card with a default route,
a VLAN on it and a static neighbour entry; the machine's /etc replaced by
a copy holding fixture configurations; NetworkManager, TLP and netplan
"installed" as empty programs. Run as root and as an unprivileged user,
and under strace: no child process, nothing written.

Usage: linux_test.py PROGRAM FIXTURE-DIR [sanitized]    (as root; exits 77
when namespaces cannot be made here, 1 where CI is set). A sanitized
program is not traced: its leak checker cannot run under ptrace and starts
a thread of its own.
"""
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "schema"))
from validate import report_problems  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from suite import Namespaces, Suite, can_make_namespaces, skip  # noqa: E402

program, fixtures = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
traced = sys.argv[3:4] != ["sanitized"]
suite = Suite()
check = suite.check


def sh(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


for tool in ("ip", "unshare", "setpriv", "strace"):
    if not shutil.which(tool):
        skip(tool + " is not installed")
ns = f"netrouse-linux-{os.getpid()}"
peer = ns + "-t"
if not can_make_namespaces():
    skip("cannot create a network namespace here (needs root and iproute2)")

tmp = tempfile.mkdtemp(prefix="netrouse-linux-")
os.chmod(tmp, 0o755)
nets = Namespaces(ns, peer)
try:
    sh("ip", "-n", ns, "link", "add", "eth-wol", "address", "02:00:00:00:50:05", "type", "veth",
       "peer", "name", "wol-peer", "netns", peer)
    sh("ip", "-n", ns, "addr", "add", "192.168.50.5/24", "dev", "eth-wol")
    sh("ip", "-n", ns, "link", "set", "eth-wol", "up")
    sh("ip", "-n", peer, "link", "set", "wol-peer", "up")
    sh("ip", "-n", ns, "route", "add", "default", "via", "192.168.50.1", "dev", "eth-wol")
    # An idle virtual pair: down, no address.
    sh("ip", "-n", ns, "link", "add", "idle0", "type", "veth", "peer", "name", "idle1")
    sh("ip", "-n", ns, "neigh", "add", "192.168.50.20", "lladdr", "02:00:00:00:50:20", "dev", "eth-wol",
       "nud", "permanent")
    # Some kernels are built without 802.1Q (8021q); the VLAN is then
    # checked by the unit tests alone.
    has_vlan = subprocess.run(["ip", "-n", ns, "link", "add", "link", "eth-wol", "name", "eth-wol.30",
                               "type", "vlan", "id", "30"], stderr=subprocess.DEVNULL).returncode == 0
    if has_vlan:
        sh("ip", "-n", ns, "link", "set", "eth-wol.30", "up")
    else:
        print("SKIP: VLAN through rtnetlink: this kernel has no 802.1Q support")

    # The machine's /etc, with the fixture configurations in it.
    etc = os.path.join(tmp, "etc")
    def specials(folder, names):  # sockets and pipes would block the copy
        return [n for n in names
                if not (os.path.islink(os.path.join(folder, n)) or
                        stat.S_ISREG(os.lstat(os.path.join(folder, n)).st_mode) or
                        stat.S_ISDIR(os.lstat(os.path.join(folder, n)).st_mode))]
    shutil.copytree("/etc", etc, symlinks=True, ignore_dangling_symlinks=True, ignore=specials)
    def put(path, text=None, fixture=None, mode=0o644):
        full = os.path.join(tmp, path.lstrip("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if os.path.lexists(full):
            os.remove(full)  # such as /etc/os-release, a link into /usr/lib
        if fixture:
            shutil.copy(os.path.join(fixtures, fixture), full)
        else:
            with open(full, "w") as f:
                f.write(text)
        os.chmod(full, mode)
    profiles = "/etc/NetworkManager/system-connections/"
    with open(os.path.join(fixtures, "Wired connection 1.nmconnection")) as f:
        keyfile = f.read().replace("interface-name=enp3s0", "interface-name=eth-wol")
    put(profiles + "Wired connection 1.nmconnection", keyfile, mode=0o600)  # as NetworkManager keeps them
    put(profiles + "office-lan.nmconnection", fixture="office-lan.nmconnection", mode=0o600)
    put("/etc/systemd/network/50-wired-wol.link", fixture="50-wired-wol.link")
    put("/etc/systemd/network/60-eth-wol.link", "[Match]\nOriginalName=eth-wol\n\n[Link]\nWakeOnLan=magic\n")
    put("/etc/netplan/00-installer-config.yaml", fixture="00-installer-config.yaml", mode=0o600)
    put("/etc/tlp.conf", fixture="tlp.conf")
    put("/etc/tlp.d/10-wol.conf", fixture="tlp.d-10-wol.conf")
    put("/etc/os-release", fixture="os-release")
    # NetworkManager enabled, as its package leaves it (this machine's
    # systemd reads /etc/systemd/system for the next boot).
    put("/etc/systemd/system/NetworkManager.service",
        "[Unit]\nBefore=network.target\n[Service]\nType=dbus\nExecStart=/usr/sbin/NetworkManager --no-daemon\n")
    wants = os.path.join(tmp, "etc/systemd/system/multi-user.target.wants")
    os.makedirs(wants, exist_ok=True)
    os.symlink("/etc/systemd/system/NetworkManager.service", os.path.join(wants, "NetworkManager.service"))
    # A copy of the program that every user may run.
    binary = os.path.join(tmp, "netrouse")
    shutil.copy(program, binary)
    os.chmod(binary, 0o755)

    def run(args, user=None, trace=None):
        """The program in both namespaces; returns (status, stdout, stderr)."""
        inner = [binary, *args]
        if user:
            inner = ["setpriv", "--reuid", str(user), "--regid", str(user), "--clear-groups",
                     "--inh-caps=-all", "--bounding-set=-all", *inner]
        if trace:
            inner = ["strace", "-f", "-qq", "-o", trace, "-e",
                     "trace=execve,execveat,clone,clone3,fork,vfork,open,openat,openat2,creat,"
                     "rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,rmdir,truncate", *inner]
        script = ('mount --make-rprivate / && mount --bind "$0/etc" /etc && '
                  'mount -t tmpfs -o mode=755 tmpfs /usr/sbin && '
                  'touch /usr/sbin/NetworkManager /usr/sbin/tlp /usr/sbin/netplan && exec "$@"')
        p = subprocess.run(["ip", "netns", "exec", ns, "unshare", "-m", "sh", "-c", script, tmp, *inner],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        return p.returncode, p.stdout.decode(), p.stderr.decode()

    # As root, with a target found in the neighbour table.
    trace = os.path.join(tmp, "trace")
    status, out, err = run(["--json", "--target-ip", "192.168.50.20"], trace=trace if traced else None)
    check("root: status 0, nothing on stderr", status == 0 and err == "", (status, err))
    doc = json.loads(out)
    check("root: the document holds to the report's schema", not report_problems(doc), report_problems(doc)[:5])
    ifs = {i["name"]: i for i in doc["interfaces"]}
    check("interfaces", sorted(ifs) == (["eth-wol", "eth-wol.30", "idle0", "idle1", "lo"] if has_vlan
                                        else ["eth-wol", "idle0", "idle1", "lo"]),
          sorted(ifs))
    wol = ifs["eth-wol"]
    check("gateway from the routing table", wol.get("gateway") == "192.168.50.1", wol.get("gateway"))
    check("veth: no WoL in the driver, said so",
          wol["wake"]["source"] == "ethtool" and wol["wake"]["support"] == "unknown"
          and "EOPNOTSUPP" in " ".join(wol["wake"].get("details", [])), wol["wake"])
    if has_vlan:
        vlan = ifs["eth-wol.30"]["vlan"]
        check("VLAN from rtnetlink", vlan.get("id") == 30 and vlan.get("parent") == "eth-wol"
              and vlan.get("source") == "rtnetlink", vlan)
    check("not a VLAN: untagged", ifs["eth-wol"]["vlan"]["detected"] is False
          and "不带 VLAN 标记" in ifs["eth-wol"]["vlan"].get("note", ""), ifs["eth-wol"]["vlan"])
    target = doc["target"]
    check("neighbour from rtnetlink",
          target.get("neighbor_mac") == "02:00:00:00:50:20" and target.get("neighbor_state") == "PERMANENT"
          and target.get("neighbor_source") == "rtnetlink" and target.get("mac_source") == "neighbor table",
          target)
    linux = doc["linux"]
    check("distribution", linux.get("distribution") == "Debian GNU/Linux 12 (bookworm)", linux.get("distribution"))
    check("TLP from /etc/tlp.d", linux["tlp"] == {"installed": True, "wol_disable": "N",
                                                  "source": "/etc/tlp.d/10-wol.conf:2"}, linux["tlp"])
    card = [i for i in linux["interfaces"] if i["name"] == "eth-wol"][0]
    check("link kind from rtnetlink", card.get("kind") == "veth", card.get("kind"))
    owners = [(o["owner"], o.get("file", ""), o.get("line", 0), o["effect"]) for o in card["owners"]]
    want = [("systemd-link", "/etc/systemd/network/60-eth-wol.link", 5, "on"),
            ("networkmanager", profiles + "Wired connection 1.nmconnection", 10, "off")]
    # TLP leaves virtual cards alone: no TLP owner for a veth.
    check("owners read through the mount", owners == want, owners)
    check("next boot: NetworkManager turns it off",
          card["next_boot"] == "off" and card.get("next_boot_owner") == 1, card)
    check("no Windows checks", not [c for c in doc["checks"] if c["id"].startswith("windows")])
    check("windows section empty", doc["windows"] == {}, doc["windows"])

    # Under strace: the program's one execve, no clone or fork, nothing
    # opened for writing.
    starts, writes = [], []
    with open(trace if traced else os.devnull) as f:
        for line in f:
            call = line.split(None, 1)[1] if " " in line else line
            if call.startswith(("execve", "execveat")):
                starts.append(call.strip())
            elif call.startswith(("clone", "fork", "vfork")):
                starts.append(call.strip())
            elif call.startswith(("open", "creat")) and any(
                    flag in call for flag in ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND")):
                writes.append(call.strip())
            elif call.startswith(("rename", "unlink", "mkdir", "rmdir", "truncate")):
                writes.append(call.strip())
    if traced:
        check("no child process", len(starts) == 1 and binary in starts[0], starts)
        check("nothing written", not writes, writes)

    # As an unprivileged user: ETHTOOL_GWOL is refused (EPERM), and the
    # NetworkManager profiles (mode 600) cannot be read.
    status, out, err = run(["--json", "--interface", "eth-wol"], user=65534)
    check("unprivileged: status 0, nothing on stderr", status == 0 and err == "", (status, err))
    doc = json.loads(out)
    check("unprivileged: the document holds to the report's schema", not report_problems(doc),
          report_problems(doc)[:5])
    wake = doc["interfaces"][0]["wake"]
    check("unprivileged: EPERM said, with the way out",
          "root" in " ".join(wake.get("details", [])) and wake["support"] == "unknown", wake)
    card = doc["linux"]["interfaces"][0]
    check("unprivileged: wol_error EPERM", card.get("wol_error") == "EPERM", card)
    locked = [o for o in card["owners"] if o["owner"] == "networkmanager"]
    check("unprivileged: unreadable profiles are unknown, with the reason",
          locked and all(o["effect"] == "unknown" and "没有读取权限" in o.get("note", "") for o in locked), locked)
    check("unprivileged: the verdict is unknown", card["next_boot"] == "unknown", card["next_boot"])
    support = [c for c in doc["checks"] if c["id"] == "wake-eth-wol-support"][0]
    check("unprivileged: the check says to use sudo", "sudo" in support.get("action", ""), support)

    # A newcomer's run, as root and as an unprivileged user: the whole text
    # report holds no empty fragment, no doubled unknown, no advice that
    # does not fit the error, and no line wider than 100 columns but for a
    # path or a command; the idle virtual cards are one line each.
    def width(line):
        return sum(2 if unicodedata.east_asian_width(ch) in "WF" else 1 for ch in line)

    for user in (None, 65534):
        who = "unprivileged" if user else "root"
        status, out, err = run([], user=user)
        check(f"newcomer ({who}): status 0", status == 0 and err == "", (status, err))
        lines = out.split("\n")
        wide = [l for l in lines if width(l) > 100 and "/" not in l and "sudo " not in l]
        check(f"newcomer ({who}): lines fit 100 columns", not wide, wide)
        # A check is its "  [STATUS] title: evidence" line and the lines that
        # continue it.
        checks, current = [], None
        for l in lines:
            if l.startswith("  ["):
                current = [l]
                checks.append(current)
            elif current is not None and l.startswith("       ") and not l.lstrip().startswith("建议"):
                current.append(l.strip())
            else:
                current = None
        empty = ["".join(c) for c in checks if ": " not in "".join(c) or not "".join(c).split(": ", 1)[1].strip()]
        check(f"newcomer ({who}): every check has evidence", not empty, empty)
        doubled = [l for l in lines if "未知（未知）" in l or "（）" in l or "()" in l]
        check(f"newcomer ({who}): no doubled unknowns or empty brackets", not doubled, doubled)
        check(f"newcomer ({who}): idle virtual cards in one line each",
              any(l.startswith("  - idle0 ") and "未启用的虚拟接口（veth），没有地址" in l for l in lines)
              and not any(l.startswith("  idle0: ") for l in lines), out)
        listing = out[:out.find("\n固件:")]
        check(f"newcomer ({who}): the untagged sentence once", listing.count("发送不带 VLAN 标记的帧") == 1, listing)
        if user:
            check("newcomer (unprivileged): EPERM advice is sudo",
                  "需要 root 权限才能读取" in out and "用 sudo 运行 netrouse" in out, out[-3000:])
        else:
            check("newcomer (root): EOPNOTSUPP advice is another card, not sudo",
                  "eth-wol 的驱动不提供 Wake-on-LAN" in out and "用 sudo 运行 netrouse" not in out, out[-3000:])

    # Evidence: a run saved in the namespaces, replayed outside them (where
    # none of its files exist) with the same document; every kind of secret
    # the configuration files hold is left out of the saved bytes, and named.
    secrets = {
        profiles + "lab-wifi.nmconnection": ("[connection]\nid=lab\ntype=wifi\ninterface-name=wlan0\n"
                                             "[wifi-security]\nkey-mgmt=wpa-psk\npsk=nr-secret-psk\n"
                                             "[802-1x]\npassword=nr-secret-8021x\nprivate-key-password=nr-secret-key\n"
                                             "[vpn-secrets]\nIPSec secret=nr-secret-vpn\n", 0o600),
        "/etc/netplan/60-wifi.yaml": ("network:\n  version: 2\n  wifis:\n    wlan0:\n      access-points:\n"
                                      "        lab:\n          password: \"nr-secret-netplan\"\n"
                                      "          auth:\n            password: nr-secret-netplan-auth\n", 0o600),
        "/etc/network/interfaces": ("auto wlan0\niface wlan0 inet dhcp\n    wpa-ssid lab\n    wpa-psk nr-secret-ifupdown\n"
                                    "    wpa-passphrase nr-secret-phrase\n", 0o644),
        "/etc/systemd/network/70-secureon.link": ("[Match]\nOriginalName=wlan0\n[Link]\nWakeOnLan=secureon\n"
                                                  "WakeOnLanPassword=11:22:33:44:55:66\n", 0o644),
        "/etc/rc.local": ("#!/bin/sh\nethtool -s eth-wol wol gs sopass 66:55:44:33:22:11\nexit 0\n", 0o755),
        "/etc/wpa_supplicant/wpa_supplicant.conf": ("network={\n  ssid=\"lab\"\n  psk=\"nr-secret-wpa\"\n}\n", 0o600),
    }
    for path, (text, mode) in secrets.items():
        put(path, text, mode=mode)
    saved_path = os.path.join(tmp, "evidence.json")
    status, saved_out, err = run(["--json", "--target-ip", "192.168.50.20", "--save-evidence", saved_path])
    check("--save-evidence: the run as always, the file said on standard error",
          status == 0 and "证据已保存到" in err and os.path.exists(saved_path), (status, err))
    saved_bytes = open(saved_path, "rb").read() if os.path.exists(saved_path) else b""
    check("--save-evidence: a file of its owner's alone", os.path.exists(saved_path)
          and stat.S_IMODE(os.stat(saved_path).st_mode) == 0o600, oct(os.stat(saved_path).st_mode) if saved_bytes else "")
    planted = [b"nr-secret-psk", b"nr-secret-8021x", b"nr-secret-key", b"nr-secret-vpn", b"nr-secret-netplan",
               b"nr-secret-netplan-auth", b"nr-secret-ifupdown", b"nr-secret-phrase", b"11:22:33:44:55:66",
               b"66:55:44:33:22:11", b"nr-secret-wpa"]
    found = [p.decode() for p in planted if p in saved_bytes]
    check(f"--save-evidence: none of {len(planted)} planted secrets in the saved bytes", saved_bytes and not found, found)
    saved_doc = json.loads(saved_bytes) if saved_bytes else {}
    redacted = {(r["file"], r["key"]) for r in saved_doc.get("redacted", [])}
    want_redacted = {(profiles + "lab-wifi.nmconnection", k) for k in ("psk", "password", "private-key-password",
                                                                        "IPSec secret")}
    want_redacted |= {("/etc/netplan/60-wifi.yaml", "password"), ("/etc/network/interfaces", "wpa-psk"),
                      ("/etc/network/interfaces", "wpa-passphrase"), ("/etc/rc.local", "sopass")}
    # (a file the run never read, ifupdown's where ifupdown is not installed, is in no record)
    read_files = {r["request"]["path"] for r in saved_doc.get("records", []) if r["kind"] == "file"
                  and "data" in r["answer"]}
    want_redacted = {(f, k) for f, k in want_redacted if f in read_files}
    check(f"--save-evidence: what was redacted is listed, key and file ({len(want_redacted)} read)",
          want_redacted and want_redacted <= redacted, sorted(want_redacted - redacted))
    status, out, err = run(["--json", "--save-evidence", saved_path])
    check("--save-evidence never overwrites: status 2, the file unchanged",
          status == 2 and "文件已存在" in err and open(saved_path, "rb").read() == saved_bytes, (status, err))
    replay = subprocess.run([program, "--replay", saved_path, "--json"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    replayed = json.loads(replay.stdout) if replay.returncode == 0 else {}
    replayed_from = replayed.get("host", {}).pop("replayed_from", None)
    differences = [k for k in set(replayed) | set(json.loads(saved_out)) if replayed.get(k) != json.loads(saved_out).get(k)]
    check("--replay outside the namespaces: the saved run's document", replay.returncode == 0
          and replayed == json.loads(saved_out) and replayed_from and replayed_from["file"] == saved_path,
          (replay.returncode, differences, replay.stderr.decode(errors="replace")[-2000:]))
    if differences:
        open("/tmp/nr-saved.json", "w").write(saved_out)
        open("/tmp/nr-replayed.json", "w").write(json.dumps(replayed, ensure_ascii=False, indent=2))
    if os.environ.get("NETROUSE_WORDS_OUT"):  # kept for the evidence corpus (tools/evidence_corpus.py)
        os.makedirs(os.environ["NETROUSE_WORDS_OUT"], exist_ok=True)
        shutil.copy(saved_path, os.path.join(os.environ["NETROUSE_WORDS_OUT"], "linux-namespaces.evidence"))
        with open(os.path.join(os.environ["NETROUSE_WORDS_OUT"], "linux-namespaces.saved"), "w") as f:
            f.write(saved_out)
    text = subprocess.run([program, "--replay", saved_path], stdout=subprocess.PIPE).stdout.decode()
    check("--replay's text says so", "\n重放: 证据文件 " + saved_path + "（netrouse " in text, text[:600])
    for path in secrets:
        os.remove(os.path.join(tmp, path.lstrip("/")))

    # The runs' text and document beside each other, for the test of the
    # report's words (where NETROUSE_WORDS_OUT names a folder).
    words_out = os.environ.get("NETROUSE_WORDS_OUT")
    if words_out:
        os.makedirs(words_out, exist_ok=True)
        for name, args, user in (("root", [], None), ("unprivileged", [], 65534),
                                 ("target", ["--target-ip", "192.168.50.20"], None),
                                 ("bad-target", ["--interface", "eth-wol", "--target-mac", "00:11:22",
                                                 "--target-ip", "10.9.9.9"], None)):
            for suffix, extra in ((".txt", []), (".json", ["--json"])):
                with open(os.path.join(words_out, "linux-" + name + suffix), "w") as f:
                    f.write(run(args + extra, user=user)[1])

    # The text report carries the Linux lines.
    status, out, err = run(["--interface", "eth-wol"])
    check("text: Linux line", "\nLinux: 发行版=Debian GNU/Linux 12 (bookworm) " in out, out[-2000:])
    # (the verdict may wrap to the next line: the path before it stays whole)
    check("text: owner line",
          re.search(r"配置: networkmanager /etc/NetworkManager/system-connections/Wired connection 1\.nmconnection:10 "
                    r"wake-on-lan=0 ->\s+关闭", out) is not None, out[-2000:])
finally:
    nets.close()
    shutil.rmtree(tmp, ignore_errors=True)

suite.finish()
