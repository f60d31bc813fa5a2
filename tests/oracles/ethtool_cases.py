"""ethtool's wol letters, read by the real ethtool: `ethtool --debug` prints
the netlink request it sends (the set of WAKE_* bits, or none when it
refuses the letters) for a veth, which cannot take it; Netrouse reads the
same letters from a udev rule that runs ethtool for the card."""
import re
import subprocess

from sandbox import tree

MAGIC_BIT = 5  # WAKE_MAGIC's place in ethtool's bit set
LETTERS = ["g", "p", "u", "m", "b", "a", "s", "f", "d", "pumb", "pumbg", "gs", "gd", "dg", "gdg", "pumbagsf",
           "G", "g,d", "x", "gx"]
# An empty word ("wol ''", read by ethtool as no modes: off) stays a unit
# case: a rule's command is split at blanks here.


def real_effect(suite, letters):
    """What ethtool asks of the kernel: "on" with the magic bit, "off"
    without it, "none" when it sends nothing."""
    script = (f"ip link add wol0 type veth peer name oracle-peer\n"
              f"{suite.program('/sbin/ethtool')} --debug 0x1f -s wol0 wol \"$1\" 2>&1 || true")
    p = subprocess.run(["unshare", "-rn", "sh", "-c", script, "sh", letters], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True, timeout=30,
                       env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LD_LIBRARY_PATH": suite.libraries})
    sent = p.stdout.split("sending genetlink packet")
    request = [s for s in sent if "ETHTOOL_MSG_WOL_SET" in s.split("received", 1)[0]]
    if not request:
        return "none", p.stdout
    bits = [int(b) for b in re.findall(r"ETHTOOL_A_BITSET_BIT_INDEX = (\d+)", request[0].split("received", 1)[0])]
    return ("on" if MAGIC_BIT in bits else "off"), bits


def run(suite):
    for letters in LETTERS:
        real, detail = real_effect(suite, letters)
        root = tree({"/etc/udev/rules.d/70-wol.rules": f'ACTION=="add", RUN+="/usr/sbin/ethtool -s %k wol {letters}"\n',
                     "/usr/sbin/ethtool": ""})
        ours = suite.netrouse(root, name="wol0", mac="02:00:00:00:50:00", kind="veth", driver="veth")
        udev = [o for o in ours["owners"] if o["owner"] == "udev"]
        got = udev[0]["effect"] if udev else "no owner"
        suite.check(f"ethtool letters {letters!r}", got == real, f"ethtool sends {detail}; netrouse {got}")
