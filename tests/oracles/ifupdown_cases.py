"""ifupdown: what happens to a card's WoL when the machine boots, by the real
ifup: `ifup -a` as networking.service runs it, then `ifup --allow=hotplug`
for each card as ifupdown's udev hook does when the card appears; the
ethtool package's own if-up.d hook carries out ethernet-wol, and a
stand-in ethtool records what is asked of it."""
import os
import re
import shutil

from sandbox import tree

HOOK = "/etc/network/if-up.d/ethtool"


def ifup(suite, root, cards, ethtool):
    """The wol letters each card is last given at boot."""
    stub = os.path.join(root, "oracle-ethtool")
    with open(stub, "w") as f:
        f.write(f'#!/bin/sh\necho "ethtool $*" >> {root}/oracle-ran\n')
    os.chmod(stub, 0o755)
    install = f"cp {stub} /usr/sbin/ethtool\n" if ethtool else "rm -f /usr/sbin/ethtool\n"
    hotplug = "".join(f"{suite.program('/sbin/ifup')} --allow=hotplug {c} 2>&1 || true\n" for c in cards)
    out = suite.sandbox(root, ["/etc/network"],
                        install + "mkdir -p /run/network\n" + f"{suite.program('/sbin/ifup')} -a 2>&1 || true\n" + hotplug,
                        veths=[(c, f"02:00:00:00:50:0{i}") for i, c in enumerate(cards)])
    ran = open(root + "/oracle-ran").read() if os.path.exists(root + "/oracle-ran") else ""
    last = {}
    for line in ran.splitlines():
        m = re.search(r"(?:-s|--change) (\S+) .*wol (\S+)", line)
        if m:
            last[m.group(1)] = m.group(2)
    return last, out + ran


def effect(letters):
    if letters is None:
        return "unmanaged"
    return "on" if "g" in letters else "off"


def case(suite, label, interfaces, card="wol0", cards=("wol0",), hook=True, ethtool=True, extra=None):
    files = {"/sbin/ifup": "", "/bin/sh": "", "/etc/network/interfaces": interfaces}
    for hooks in ("if-pre-up.d", "if-up.d", "if-down.d", "if-post-down.d"):  # as the package ships them
        files[f"/etc/network/{hooks}/.placeholder"] = ""
    if hook:
        files[HOOK] = (open(suite.program(HOOK)).read(), 0o755)
    if ethtool:
        files["/sbin/ethtool"] = ""
    files.update(extra or {})
    root = tree(files)
    last, out = ifup(suite, root, list(cards), ethtool)
    real = effect(last.get(card))
    ours = suite.netrouse(root, name=card, mac="02:00:00:00:50:00", kind="veth", driver="veth")
    suite.check(f"ifupdown: {label}", ours["next_boot"] == real,
                f"ifup gave {last}; netrouse {ours['next_boot']} "
                f"{[(o['file'], o['line'], o['setting'], o['effect'], o['reasons']) for o in ours['owners']]}\n{out}")


def run(suite):
    case(suite, "auto with ethernet-wol", "auto wol0\niface wol0 inet manual\n  ethernet-wol g\n")
    case(suite, "ethernet-wol d", "auto wol0\niface wol0 inet manual\n  ethernet-wol d\n")
    case(suite, "allow-hotplug", "allow-hotplug wol0\niface wol0 inet manual\n  ethernet-wol g\n")
    case(suite, "neither auto nor allow-hotplug", "iface wol0 inet manual\n  ethernet-wol g\n")
    case(suite, "an option's name as ifupdown passes it on", "auto wol0\niface wol0 inet manual\n  Ethernet_WOL g\n")
    case(suite, "ethtool-wol is read by no hook", "auto wol0\niface wol0 inet manual\n  ethtool-wol g\n")
    case(suite, "no ethtool: the hook does nothing", "auto wol0\niface wol0 inet manual\n  ethernet-wol g\n",
         ethtool=False)
    case(suite, "no hook", "auto wol0\niface wol0 inet manual\n  ethernet-wol g\n", hook=False)
    case(suite, "post-up command", "auto wol0\niface wol0 inet manual\n  post-up /sbin/ethtool -s wol0 wol g\n")
    case(suite, "post-up after the hook", "auto wol0\niface wol0 inet manual\n  ethernet-wol g\n"
                                          "  post-up ethtool -s $IFACE wol d\n")
    case(suite, "pre-up before the hook", "auto wol0\niface wol0 inet manual\n  pre-up /sbin/ethtool -s wol0 wol g\n"
                                         "  ethernet-wol d\n")
    case(suite, "two stanzas for one card", "auto wol0\niface wol0 inet manual\n  ethernet-wol g\n"
                                            "iface wol0 inet6 manual\n  post-up /sbin/ethtool -s wol0 wol d\n")
    case(suite, "source brings a stanza in", "source interfaces.d/*\n",
         extra={"/etc/network/interfaces.d/wol0": "auto wol0\niface wol0 inet manual\n  ethernet-wol g\n"})
    case(suite, "source-directory takes run-parts names only", "source-directory interfaces.d\n",
         extra={"/etc/network/interfaces.d/wol0.cfg": "auto wol0\niface wol0 inet manual\n  ethernet-wol g\n"})
    case(suite, "a relative source inside a sourced file",
         "source /etc/network/more/main\n",
         extra={"/etc/network/more/main": "source extra\n",
                "/etc/network/more/extra": "auto wol0\niface wol0 inet manual\n  ethernet-wol g\n"})
    case(suite, "another card's stanza", "auto wol1\niface wol1 inet manual\n  ethernet-wol g\n", cards=("wol0", "wol1"))

    # Hook scripts: run-parts runs those with plain names that are
    # executable, in name order, for each interface ifup brings up and once
    # more with IFACE=--all; the ethtool package's hook (which carries out
    # ethernet-wol) stands among them by its name.
    auto = "auto wol0\niface wol0 inet manual\n"
    own = "#!/bin/sh\n[ \"$IFACE\" = wol0 ] || exit 0\nethtool -s \"$IFACE\" wol {}\n"
    up = "/etc/network/if-up.d/"
    case(suite, "a hook of its own", auto, extra={up + "wol": (own.format("g"), 0o755)})
    case(suite, "a hook named wol.sh", auto, extra={up + "wol.sh": (own.format("g"), 0o755)})
    case(suite, "a hook that is not executable", auto, extra={up + "wol": (own.format("g"), 0o644)})
    case(suite, "a hook before the ethtool package's", auto + "  ethernet-wol g\n",
         extra={up + "00-wol": (own.format("d"), 0o755)})
    case(suite, "a hook after the ethtool package's", auto + "  ethernet-wol g\n",
         extra={up + "zz-wol": (own.format("d"), 0o755)})
    case(suite, "if-pre-up.d after the pre-up command", auto + "  pre-up /sbin/ethtool -s wol0 wol d\n",
         extra={"/etc/network/if-pre-up.d/wol": (own.format("g"), 0o755)})
    case(suite, "a hook that names the card, run for another interface",
         "auto lo\niface lo inet loopback\n", extra={up + "wol": ("#!/bin/sh\nethtool -s wol0 wol g\n", 0o755)})
    case(suite, "a hook for $IFACE, which is never this card", "auto lo\niface lo inet loopback\n",
         extra={up + "wol": ("#!/bin/sh\n[ \"$IFACE\" = lo ] && exit 0\nethtool -s \"$IFACE\" wol g\n", 0o755)})
