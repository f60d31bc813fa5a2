"""systemd .link files: which file udev applies to a card and the WakeOnLan
it sets, by `udevadm test-builtin net_setup_link` on a veth (setting WoL on
a veth fails, and the message names the value udev decided)."""
from sandbox import decider, tree

LINK_FOLDERS = ["/etc/systemd/network", "/run/systemd/network", "/usr/local/lib/systemd/network",
                "/usr/lib/systemd/network"]
E = "/etc/systemd/network/"
U = "/usr/lib/systemd/network/"
R = "/run/systemd/network/"
VETH = "02:00:00:00:50:05"


def udev_decision(suite, root, name, mac=VETH, renamed_from=None, run=False):
    """The .link file udev applies to the card at the next boot and the
    WakeOnLan it sets (None: not set). /run is an empty tmpfs at every boot:
    the case's /run folder stays out, unless `run` (what netplan's generator
    writes there at every boot)."""
    first = renamed_from or name
    rename = f"ip link set {first} name {name}\n" if renamed_from else ""
    out = suite.sandbox(root, [f for f in LINK_FOLDERS if run or not f.startswith("/run/")],
                        rename + f"{suite.program('/bin/udevadm')} test-builtin net_setup_link /sys/class/net/{name}",
                        veths=[(first, mac)])
    decision = {"file": None, "wol": None}
    for line in out.splitlines():
        if line.startswith("ID_NET_LINK_FILE="):
            decision["file"] = line.split("=", 1)[1]
        if "Could not set WakeOnLan to " in line:
            decision["wol"] = line.split("Could not set WakeOnLan to ", 1)[1].rsplit(", ignoring", 1)[0]
    return decision


def effect_of_wol(wol):
    if wol is None:
        return "unmanaged"
    return "on" if "magic" in wol.split(",") else "off"


def link(match, *link_lines):
    return "[Match]\n" + match + "\n\n[Link]\n" + "".join(l + "\n" for l in link_lines)


def case(suite, name, files, ifname="wol0", mac=VETH, renamed_from=None):
    root = tree(files)
    real = udev_decision(suite, root, ifname, mac, renamed_from)
    ours = suite.netrouse(root, name=ifname, mac=mac, kind="veth", driver="veth", renamed=bool(renamed_from))
    want = effect_of_wol(real["wol"])
    d = decider(ours)
    # The owner is the file udev applied, or the drop-in of it that sets WoL.
    drop_ins = [f + "/" + (real["file"] or "").rsplit("/", 1)[-1] + ".d/" for f in LINK_FOLDERS]
    same_file = real["wol"] is None or (d is not None and (d["file"] == real["file"] or
                                                           any(d["file"].startswith(p) for p in drop_ins)))
    detail = (f"udev applied {real['file']} WakeOnLan={real['wol']}; netrouse said {ours['next_boot']} from "
              f"{d and d['file']} ({[(o['file'], o['effect'], o['notes']) for o in ours['owners']]})")
    if renamed_from:
        # A renamed card: udev matched the name it has now in this replayed
        # event, its kernel name at the first one. Netrouse cannot tell which
        # pass the card saw last, so it says unknown unless both agree.
        suite.check(f".link: {name}", ours["next_boot"] in (want, "unknown"), detail)
    else:
        suite.check(f".link: {name}", ours["next_boot"] == want and same_file, detail)


def run(suite):
    m = "OriginalName=wol*"
    case(suite, "one WakeOnLan", {E + "50-wol.link": link(m, "WakeOnLan=magic")})
    case(suite, "several WakeOnLan= lines add up", {E + "50-wol.link": link(m, "WakeOnLan=magic", "WakeOnLan=phy")})
    case(suite, "an empty assignment resets",
         {E + "50-wol.link": link(m, "WakeOnLan=magic", "WakeOnLan=", "WakeOnLan=phy")})
    case(suite, "off resets", {E + "50-wol.link": link(m, "WakeOnLan=magic", "WakeOnLan=off", "WakeOnLan=phy")})
    case(suite, "off, then magic", {E + "50-wol.link": link(m, "WakeOnLan=off", "WakeOnLan=magic")})
    case(suite, "an unknown word is ignored", {E + "50-wol.link": link(m, "WakeOnLan=magic bogus")})
    case(suite, "an unknown line after magic is ignored",
         {E + "50-wol.link": link(m, "WakeOnLan=magic", "WakeOnLan=bogus")})
    case(suite, "only an unknown word sets off", {E + "50-wol.link": link(m, "WakeOnLan=bogus")})
    case(suite, "WakeOnLan= alone leaves the card", {E + "50-wol.link": link(m, "WakeOnLan=")})
    case(suite, "no WakeOnLan in the winner", {E + "10-name.link": link(m, "MTUBytes=1400"),
                                               E + "50-wol.link": link(m, "WakeOnLan=magic")})
    L = "/usr/local/lib/systemd/network/"
    case(suite, "first match in file-name order", {L + "10-off.link": link(m, "WakeOnLan=off"),
                                                   E + "50-wol.link": link(m, "WakeOnLan=magic")})
    case(suite, "/etc hides the same name in /usr/lib", {U + "50-wol.link": link(m, "WakeOnLan=off"),
                                                         E + "50-wol.link": link(m, "WakeOnLan=magic")})
    case(suite, "/usr/local/lib hides the same name in /usr/lib", {U + "50-wol.link": link(m, "WakeOnLan=magic"),
                                                                   L + "50-wol.link": link(m, "WakeOnLan=off")})
    # /run decides this boot only: at the next one the /usr/lib file applies.
    case(suite, "a /run file is gone at the next boot", {U + "50-wol.link": link(m, "WakeOnLan=magic"),
                                                         R + "50-wol.link": link(m, "WakeOnLan=off")})
    case(suite, "a /run file first in name order is gone too", {R + "10-off.link": link(m, "WakeOnLan=off"),
                                                                E + "50-wol.link": link(m, "WakeOnLan=magic")})
    case(suite, "a /dev/null link masks", {U + "10-off.link": link(m, "WakeOnLan=off"),
                                           E + "10-off.link": ("link", "/dev/null"),
                                           E + "50-wol.link": link(m, "WakeOnLan=magic")})
    case(suite, "an empty file masks", {U + "10-off.link": link(m, "WakeOnLan=off"), E + "10-off.link": "",
                                        E + "50-wol.link": link(m, "WakeOnLan=magic")})
    case(suite, "a file without [Match] conditions is ignored", {E + "10-off.link": link("", "WakeOnLan=off"),
                                                                 E + "50-wol.link": link(m, "WakeOnLan=magic")})
    for match, label in (("OriginalName=!eth* !veth*", "a leading ! negates every pattern"),
                         ("OriginalName=!eth* wol*", "a leading ! negates the later patterns too"),
                         ("OriginalName=wol* !wol0", "a later ! negates its own pattern"),
                         ("OriginalName=!wol*\nOriginalName=eth*", "lines add up"),
                         ("OriginalName=eth*\nOriginalName=", "an empty assignment clears the list"),
                         ("MACAddress=02:00:00:00:50:05", "MACAddress"),
                         ("MACAddress=02-00-00-00-50-05 00:11:22:33:44:55", "MACAddress list, other forms"),
                         ("MACAddress=!02:00:00:00:50:05", "MACAddress takes no !"),
                         ("PermanentMACAddress=02:00:00:00:50:05", "a veth has no permanent address"),
                         ("Driver=veth", "Driver"),
                         ("Driver=!veth", "Driver negated"),
                         ("Kind=veth", "Kind"),
                         ("Kind=vlan", "Kind that differs"),
                         ("Type=ether", "Type"),
                         ("Type=wlan", "Type that differs")):
        case(suite, label, {E + "50-wol.link": link(match, "WakeOnLan=magic")})
    case(suite, "drop-ins are applied", {E + "50-wol.link": link(m, "WakeOnLan=off"),
                                         E + "50-wol.link.d/10-wol.conf": "[Link]\nWakeOnLan=magic\n"})
    case(suite, "drop-ins of the same name merge across folders",
         {U + "50-wol.link": link(m, "WakeOnLan=magic"),
          U + "50-wol.link.d/10-wol.conf": "[Link]\nWakeOnLan=off\n",
          E + "50-wol.link.d/10-wol.conf": "[Link]\nWakeOnLan=phy magic\n"})
    case(suite, "drop-ins in name order", {E + "50-wol.link": link(m, "WakeOnLan=magic"),
                                           U + "50-wol.link.d/20-off.conf": "[Link]\nWakeOnLan=off\n",
                                           E + "50-wol.link.d/10-on.conf": "[Link]\nWakeOnLan=magic\n"})
    for match in ("OriginalName=wol0", "OriginalName=eth7", "OriginalName=*"):
        case(suite, f"renamed card, {match}", {E + "50-wol.link": link(match, "WakeOnLan=magic")},
             renamed_from="eth7")
