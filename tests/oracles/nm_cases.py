"""NetworkManager: how it reads a keyfile's wake-on-lan (`nmcli --offline`,
which parses a keyfile from its input with NetworkManager's own code), the
global ethernet.wake-on-lan of its merged configuration (`NetworkManager
--print-config`), and which profile it activates on a card and which
keyfiles it refuses (the daemon itself with --configure-and-quit=initrd,
in the sandbox). Netrouse's reading is checked twice: through libnm and by
its own parser. The WoL NetworkManager finally sets on a card cannot be
seen on a veth; the unit tests hold that rule."""
import os
import re
import subprocess

from sandbox import tree

VETH = "02:ab:cd:00:50:05"
ETC = "/etc/NetworkManager/system-connections/"
UUID = "11111111-2222-3333-4444-55555555555{}"
NM_FOLDERS = ["/etc/NetworkManager", "/run/NetworkManager", "/usr/lib/NetworkManager", "/etc/network",
              "/var/lib/NetworkManager"]


def profile(ident, wake=None, n=0, extra="", ethernet="", type_="ethernet"):
    text = f"[connection]\nid={ident}\nuuid={UUID.format(n)}\ntype={type_}\n{extra}"
    if type_ == "wifi":
        text += "\n[wifi]\nmode=infrastructure\nssid=office\n"
    text += "\n[ethernet]\n" + ethernet + (f"wake-on-lan={wake}\n" if wake is not None else "")
    # Addresses off: the daemon's activation then finishes at once.
    return text + "\n[ipv4]\nmethod=disabled\n\n[ipv6]\nmethod=disabled\n"


def nmcli_reads(suite, text):
    """The flags nmcli keeps from the keyfile: a number, "default" when it
    drops the line, or "invalid"."""
    p = subprocess.run([suite.program("/usr/bin/nmcli"), "--offline", "connection", "modify", "connection.id", "x"],
                       input=text, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=30,
                       env=dict(os.environ, LD_LIBRARY_PATH=suite.libraries))
    if p.returncode != 0:
        return "invalid"
    m = re.search(r"^wake-on-lan=(\d+)$", p.stdout, re.M)
    return int(m.group(1)) if m else "default"


def effect_of_flags(flags):
    """NetworkManager's rule for a profile's flags, with no global setting:
    default and ignore leave the card alone, magic turns it on, any other
    flags turn magic off."""
    if flags == "invalid":
        return "invalid"
    if flags in ("default", 1, 0x8000):
        return "none"
    return "on" if flags & 0x40 else "off"


def our_effect(owner):
    if "NMInvalid" in owner["reasons"]:
        return "invalid"
    return owner["effect"]


def keyfile_case(suite, written):
    text = profile("x", written, extra="interface-name=wol0\n")
    real = effect_of_flags(nmcli_reads(suite, text))
    root = tree({"/usr/sbin/NetworkManager": "", ETC + "x.nmconnection": (text, 0o600)})
    for own in (False, True):
        ours = suite.netrouse(root, own_parser=own, name="wol0", mac=VETH, kind="veth", driver="veth")
        nm = [o for o in ours["owners"] if o["owner"] == "networkmanager"]
        got = our_effect(nm[0]) if nm else "missing"
        reader = "netrouse's parser" if own else "libnm"
        suite.check(f"NetworkManager keyfile wake-on-lan={written!r} ({reader})", got == real,
                    f"nmcli reads {real}; netrouse {got} {nm}")


def print_config(suite, root):
    """ethernet.wake-on-lan of each [connection*] section NetworkManager
    prints, in its order."""
    # The default paths, as at boot: inside the sandbox they are the case's.
    out = suite.sandbox(root, NM_FOLDERS, f"{suite.program('/usr/sbin/NetworkManager')} --print-config")
    sections, current = [], None
    for line in out.splitlines():
        if line.startswith("["):
            current = line.strip("[]")
            continue
        if current and current.startswith("connection") and line.startswith("ethernet.wake-on-lan="):
            sections.append((current, line.split("=", 1)[1]))
    return sections, out


def global_case(suite, label, files, want, reason=None):
    """`want`: the value NetworkManager uses for the card."""
    files = dict(files)
    files["/usr/sbin/NetworkManager"] = ""
    files[ETC + "x.nmconnection"] = (profile("x", extra="interface-name=wol0\n"), 0o600)
    root = tree(files)
    sections, out = print_config(suite, root)
    # NetworkManager prints [connection] first and the other [connection*]
    # sections in the order it searches them; [connection] is searched last.
    order = [v for g, v in sections if g != "connection"] + [v for g, v in sections if g == "connection"]
    first = order[0] if order else None
    ours = suite.netrouse(root, name="wol0", mac=VETH, kind="veth", driver="veth")
    nm = [o for o in ours["owners"] if o["owner"] == "networkmanager"]
    said = nm[0]["notes"] if nm else ""
    # Netrouse names the value it uses in its note; none when unset.
    ok = first == want and (want is None and "NMGlobalUnset" in nm[0]["reasons"] or
                            want is not None and f"ethernet.wake-on-lan={want}（" in said)
    ok = ok and (reason is None or reason in nm[0]["reasons"])
    suite.check(f"NetworkManager global: {label}", ok, f"print-config {sections}; netrouse {nm}")


# A system bus of the sandbox's own, open to everyone in it: the daemon
# runs as it does at boot (not in initrd mode), so it also makes its own
# "Wired connection" for a card no profile can be used on.
BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""


def activated(suite, root):
    """The profile the daemon activates on wol0 (id or None, "default" for
    one it made itself), the keyfiles it refuses, and its record of the
    device (ifindex, text)."""
    with open(os.path.join(root, "oracle-bus.conf"), "w") as f:
        f.write(BUS)
    # The bus runs in the sandbox's shell and is stopped with it: a bus
    # left running would keep its inotify watches and starve later cases.
    script = ("mkdir -p /run/dbus\n"
              f"dbus-daemon --config-file={root}/oracle-bus.conf --nofork & bus=$!\n"
              "for i in $(seq 100); do [ -S /run/dbus/system_bus_socket ] && break; sleep 0.02; done\n"
              "export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket\n"
              f"timeout 2 {suite.program('/usr/sbin/NetworkManager')} --no-daemon --debug --log-level=DEBUG "
              "--log-domains=SETTINGS,DEVICE,CORE 2>&1 || true\n"
              "kill $bus; wait $bus 2>/dev/null || true\n"
              "i=$(cat /sys/class/net/wol0/ifindex); echo \"IFINDEX=$i\"; "
              "cat /run/NetworkManager/devices/$i 2>/dev/null | sed 's/^/RECORD:/'")
    # The daemon loads its settings plugins (Debian's ifupdown plugin) from
    # the system's library folder: the fetched package's stands there.
    plugins = "/usr/lib/x86_64-linux-gnu/NetworkManager"
    load = f"mkdir -p {plugins} && mount --bind {suite.program(plugins)} {plugins}\n"
    out = suite.sandbox(root, NM_FOLDERS, load + "ip link set wol0 up\n" + script, veths=[("wol0", VETH)], timeout=60,
                        sysfs="ro")
    m = re.search(r"device \(wol0\): Activation: starting connection '([^']*)'", out)
    made = set(re.findall(r"\(wol0\): created default wired connection '([^']*)'", out))
    refused = re.findall(r'keyfile: load: "([^"]*)": failed to load connection: (.*)', out)
    ifindex = int(re.search(r"^IFINDEX=(\d+)", out, re.M).group(1))
    record = "".join(line[7:] + "\n" for line in out.splitlines() if line.startswith("RECORD:"))
    name = m.group(1) if m else None
    return ("default" if name in made else name), refused, ifindex, record


def activation_case(suite, label, files, want, refused_paths=()):
    files = dict(files)
    files["/usr/sbin/NetworkManager"] = ""
    files.setdefault("/etc/NetworkManager/NetworkManager.conf", "[main]\nplugins=keyfile\n")
    root = tree(files)
    real, refused, ifindex, record = activated(suite, root)
    ours = suite.netrouse(root, name="wol0", mac=VETH, kind="veth", driver="veth")
    loads = ("NMInsecure", "NMInvalid", "NMGoneAtReboot", "NMAutoconnectOff", "NMIfupdownUnmanaged", "NMNotChosen",
             "NMDeviceUnmanaged")
    candidates = ["default" if "NMAutoDefault" in o["reasons"] else o["profile"] for o in ours["owners"]
                  if o["owner"] == "networkmanager" and not any(r in o["reasons"] for r in loads)]
    ok = real == want and candidates == ([want] if want else [])
    ok = ok and sorted(p for p, _ in refused) == sorted(refused_paths)
    for path in refused_paths:
        mine = [o for o in ours["owners"] if o["file"] == path]
        ok = ok and len(mine) == 1 and ("NMInsecure" in mine[0]["reasons"] or "NMInvalid" in mine[0]["reasons"])
    suite.check(f"NetworkManager activates: {label}", ok,
                f"daemon activated {real}, refused {refused}; netrouse candidates {candidates} "
                f"{[(o['file'], o['reasons']) for o in ours['owners']]}")
    if real and real != "default" and record:
        # The daemon's record of this boot names the profile: read, it
        # makes that profile the owner.
        with open(os.path.join(root, f"run/NetworkManager/devices/{ifindex}"), "w") as f:
            f.write(record)
        again = suite.netrouse(root, name="wol0", ifindex=ifindex, mac=VETH, kind="veth", driver="veth")
        nm = [o for o in again["owners"] if o["owner"] == "networkmanager"]
        suite.check(f"NetworkManager record read: {label}",
                    len(nm) == 1 and nm[0]["profile"] == real and "NMActivatedAtBoot" in nm[0]["reasons"],
                    f"record {record!r}; netrouse {nm}")


def run(suite):
    for written in ("0", "64", "0x40", "0100", " 64 ", "+64", "1", "32768", "2", "0x7e", "256", "magic",
                    "magic,phy", "64,2", "4294967296", "-1", "", "0x8040", "3", "32769"):
        keyfile_case(suite, written)

    conf = "/etc/NetworkManager/conf.d/"
    lib = "/usr/lib/NetworkManager/conf.d/"
    run_ = "/run/NetworkManager/conf.d/"
    main = "/etc/NetworkManager/NetworkManager.conf"
    c = "[connection]\nethernet.wake-on-lan={}\n"
    global_case(suite, "unset", {}, None)
    global_case(suite, "in NetworkManager.conf", {main: c.format(64)}, "64")
    global_case(suite, "conf.d after NetworkManager.conf", {main: c.format(64), conf + "a.conf": c.format(0)}, "0")
    global_case(suite, "conf.d in name order", {conf + "b.conf": c.format(64), conf + "a.conf": c.format(0)}, "64")
    global_case(suite, "/usr/lib first", {lib + "z.conf": c.format(64), conf + "a.conf": c.format(0)}, "0")
    global_case(suite, "/run before NetworkManager.conf", {run_ + "z.conf": c.format(64), main: c.format(0)}, "0")
    global_case(suite, "/run hides /usr/lib's name", {lib + "a.conf": c.format(64), run_ + "a.conf": "[main]\n"},
                None)
    global_case(suite, "/etc hides /usr/lib's name", {lib + "a.conf": c.format(64), conf + "a.conf": "[main]\n"},
                None)
    global_case(suite, "[connection-x] before [connection]",
                {conf + "a.conf": "[connection-x]\nethernet.wake-on-lan=64\n", conf + "b.conf": c.format(0)}, "64")
    global_case(suite, "a later file's [connection-*] first",
                {conf + "a.conf": "[connection-a]\nethernet.wake-on-lan=0\n",
                 conf + "b.conf": "[connection-b]\nethernet.wake-on-lan=64\n"}, "64")
    global_case(suite, "within a file, the earlier [connection-*] first",
                {conf + "a.conf": "[connection-a]\nethernet.wake-on-lan=0\n[connection-b]\nethernet.wake-on-lan=64\n"},
                "0")
    global_case(suite, "magic is no number", {conf + "a.conf": c.format("magic")}, "magic", reason="NMGlobalNotANumber")
    global_case(suite, "0x40 is a number", {conf + "a.conf": c.format("0x40")}, "0x40", reason="NMGlobalDecides")

    wol = "interface-name=wol0\n"
    activation_case(suite, "the profile for the card", {ETC + "a.nmconnection": (profile("a", 64, 0, wol), 0o600)},
                    "a")
    activation_case(suite, "insecure permissions are refused",
                    {ETC + "a.nmconnection": (profile("a", 0, 0, wol), 0o644),
                     ETC + "b.nmconnection": (profile("b", 64, 1, wol), 0o600)}, "b",
                    refused_paths=[ETC + "a.nmconnection"])
    activation_case(suite, "exclusive flags make the profile invalid",
                    {ETC + "a.nmconnection": (profile("a", "0x8040", 0, wol), 0o600)}, "default",
                    refused_paths=[ETC + "a.nmconnection"])
    activation_case(suite, "autoconnect=false", {ETC + "a.nmconnection": (profile("a", 0, 0, wol + "autoconnect=false\n"),
                                                                          0o600)}, None)
    activation_case(suite, "another interface-name", {ETC + "a.nmconnection": (profile("a", 0, 0, "interface-name=eth9\n"),
                                                                               0o600)}, "default")
    activation_case(suite, "mac-address of the card", {ETC + "a.nmconnection": (profile("a", 0, 0, "",
                                                                                        f"mac-address={VETH.upper()}\n"),
                                                                                0o600)}, "a")
    activation_case(suite, "another mac-address", {ETC + "a.nmconnection": (profile("a", 0, 0, "",
                                                                                    "mac-address=00:11:22:33:44:55\n"),
                                                                            0o600)}, "default")
    activation_case(suite, "[match] interface-name excluded",
                    {ETC + "a.nmconnection": (profile("a", 0, 0, "") + "\n[match]\ninterface-name=!wol*;\n", 0o600)},
                    "default")
    activation_case(suite, "[match] interface-name glob",
                    {ETC + "a.nmconnection": (profile("a", 0, 0, "") + "\n[match]\ninterface-name=eth*;wol*;\n",
                                              0o600)}, "a")
    activation_case(suite, "a backup file is no profile", {ETC + "a.nmconnection~": (profile("a", 0, 0, wol), 0o600)},
                    "default")
    activation_case(suite, "any name in /etc", {ETC + "a": (profile("a", 0, 0, wol), 0o600)}, "a")
    activation_case(suite, "wifi profile", {ETC + "a.nmconnection": (profile("a", 0, 0, wol, type_="wifi"), 0o600)},
                    "default")
    # Debian's stock configuration: the ifupdown plugin leaves the cards of
    # /etc/network/interfaces alone, and only those.
    debian = "[main]\nplugins=ifupdown,keyfile\n\n[ifupdown]\nmanaged=false\n"
    for label, interfaces, want in (("a card the interfaces file names", "iface wol0 inet manual\n", None),
                                    ("a card the interfaces file does not name", "iface eth9 inet manual\n", "a")):
        activation_case(suite, f"ifupdown plugin, {label}",
                        {"/etc/NetworkManager/NetworkManager.conf": debian, "/sbin/ifup": "",
                         "/etc/network/interfaces": interfaces,
                         ETC + "a.nmconnection": (profile("a", 64, 0, wol), 0o600)}, want)

    # Which profile of several, and the one it makes itself.
    def ranked(ident, n, priority, extra=""):
        return (profile(ident, 64 if ident == "b" else 0, n, wol + f"autoconnect-priority={priority}\n" + extra), 0o600)
    activation_case(suite, "the higher autoconnect-priority", {ETC + "a.nmconnection": ranked("a", 0, 10),
                                                              ETC + "b.nmconnection": ranked("b", 1, 0)}, "a")
    activation_case(suite, "a negative priority", {ETC + "a.nmconnection": ranked("a", 0, -5),
                                                  ETC + "b.nmconnection": ranked("b", 1, 0)}, "b")
    for first, second, want in ((100, 400, "b"), (400, 100, "a")):
        activation_case(suite, f"the same priority: the most recent ({want})",
                        {ETC + "a.nmconnection": ranked("a", 0, 5), ETC + "b.nmconnection": ranked("b", 1, 5),
                         "/var/lib/NetworkManager/timestamps":
                         f"[timestamps]\n{UUID.format(0)}={first}\n{UUID.format(1)}={second}\n"}, want)
    activation_case(suite, "autoconnect=false stops the default", {ETC + "a.nmconnection": ranked("a", 0, 0, "autoconnect=false\n")},
                    None)
    activation_case(suite, "no profile: the default", {}, "default")
    activation_case(suite, "no profile, no-auto-default=*",
                    {"/etc/NetworkManager/NetworkManager.conf": "[main]\nplugins=keyfile\nno-auto-default=*\n"}, None)
    activation_case(suite, "no profile, no-auto-default names the card",
                    {"/etc/NetworkManager/NetworkManager.conf":
                     "[main]\nplugins=keyfile\nno-auto-default=interface-name:wol*\n"}, None)
    # mac: entries name permanent addresses, which a veth has not.
    activation_case(suite, "no profile, no-auto-default names a veth's address",
                    {"/etc/NetworkManager/NetworkManager.conf":
                     f"[main]\nplugins=keyfile\nno-auto-default=mac:{VETH.lower()}\n"}, "default")
    activation_case(suite, "no profile, no-auto-default names another card",
                    {"/etc/NetworkManager/NetworkManager.conf":
                     "[main]\nplugins=keyfile\nno-auto-default=interface-name:eth9\n"}, "default")
    activation_case(suite, "unmanaged-devices", {"/etc/NetworkManager/NetworkManager.conf":
                                                 "[main]\nplugins=keyfile\n[keyfile]\nunmanaged-devices=interface-name:wol0\n",
                                                 ETC + "a.nmconnection": (profile("a", 64, 0, wol), 0o600)}, None)
    activation_case(suite, "[device] managed=false", {"/etc/NetworkManager/NetworkManager.conf":
                                                     "[main]\nplugins=keyfile\n[device-wol]\nmatch-device=interface-name:wol*\n"
                                                     "managed=false\n",
                                                     ETC + "a.nmconnection": (profile("a", 64, 0, wol), 0o600)}, None)
    activation_case(suite, "[device] for another card", {"/etc/NetworkManager/NetworkManager.conf":
                                                        "[main]\nplugins=keyfile\n[device-eth]\n"
                                                        "match-device=interface-name:eth*\nmanaged=false\n",
                                                        ETC + "a.nmconnection": (profile("a", 64, 0, wol), 0o600)}, "a")
