"""TLP: the value of WOL_DISABLE and TLP_ENABLE as its own reader
(tlp-readconfs) merges the files, and whether its own function then runs
`ethtool -s <card> wol d` for the card, with a stand-in ethtool. The
package's paths are moved into the case's tree in a copy of the scripts."""
import os
import re
import shutil

from sandbox import tree

VETH = "02:ab:cd:00:50:05"


def tlp_disables(suite, root, card, pci_class, wireless):
    """Whether TLP, started as at boot, runs `ethtool -s CARD wol d`, and the
    merged values."""
    tlp = suite.program("/usr/share/tlp")
    work = os.path.join(root, "oracle")
    os.makedirs(os.path.join(work, "bin"))
    for script in ("tlp-readconfs", "tlp-func-base", "func.d/05-tlp-func-pm"):
        text = open(os.path.join(tlp, script)).read()
        text = re.sub(r'"/etc/', f'"{root}/etc/', text)
        text = re.sub(r'"/usr/share/tlp/', f'"{root}/usr/share/tlp/', text)
        text = text.replace("readonly NETD=/sys/class/net", f"readonly NETD={work}/net")
        text = text.replace("readonly READCONFS=/usr/share/tlp/tlp-readconfs", f"readonly READCONFS={work}/tlp-readconfs")
        open(os.path.join(work, os.path.basename(script)), "w").write(text)
    os.chmod(os.path.join(work, "tlp-readconfs"), 0o755)
    device = os.path.join(work, "net", card, "device")
    os.makedirs(device)
    if pci_class:
        open(os.path.join(device, "class"), "w").write(pci_class + "\n")
    if wireless:
        os.makedirs(os.path.join(device, "ieee80211"))
    with open(os.path.join(work, "bin", "ethtool"), "w") as f:
        f.write(f'#!/bin/sh\necho "ethtool $*" >> {work}/ran\n')
    os.chmod(os.path.join(work, "bin", "ethtool"), 0o755)
    # As /usr/sbin/tlp at boot: read the files (stop on error), stop unless
    # TLP_ENABLE=1, then its common settings, of which WoL is one.
    script = (f"export PATH={work}/bin:$PATH; cd {work}; "
              f". ./tlp-func-base; . ./05-tlp-func-pm; read_config 1 1; "
              f"echo WOL_DISABLE=$WOL_DISABLE TLP_ENABLE=$TLP_ENABLE; check_tlp_enabled || exit 0; "
              f"disable_wake_on_lan")
    out = suite.sandbox(root, [], script)
    ran = open(os.path.join(work, "ran")).read() if os.path.exists(os.path.join(work, "ran")) else ""
    shutil.rmtree(work)
    return f"ethtool -s {card} wol d" in ran, out


def case(suite, label, files, want, card="enp3s0", pci_class="0x020000", wireless=False):
    base = {"/usr/sbin/tlp": "", "/usr/sbin/ethtool": "",
            "/usr/share/tlp/tlp-readconfs": "",
            "/usr/share/tlp/defaults.conf": open(suite.program("/usr/share/tlp/defaults.conf")).read(),
            "/usr/share/tlp/rename.conf": open(suite.program("/usr/share/tlp/rename.conf")).read()}
    base.update(files)
    base = {k: v for k, v in base.items() if v is not None}
    root = tree(base)
    real, out = tlp_disables(suite, root, card, pci_class, wireless)
    ours = suite.netrouse(root, name=card, mac=VETH, driver="e1000e", pci_class=pci_class, wireless=wireless)
    tlp = [o for o in ours["owners"] if o["owner"] == "tlp"]
    mine = bool(tlp) and tlp[0]["effect"] == "off"
    suite.check(f"TLP: {label}", real == want and mine == want,
                f"TLP {'disables' if real else 'leaves'} ({out.strip()}); netrouse {tlp}")


def run(suite):
    conf, d = "/etc/tlp.conf", "/etc/tlp.d/"
    case(suite, "the default is Y", {conf: "# nothing\n"}, True)
    case(suite, "N in tlp.conf", {conf: "WOL_DISABLE=N\n"}, False)
    case(suite, "quoted N", {conf: 'WOL_DISABLE="N"\n'}, False)
    case(suite, "a trailing comment makes TLP ignore the line", {conf: "WOL_DISABLE=N # keep\n"}, True)
    case(suite, "blanks around = make TLP ignore the line", {conf: "WOL_DISABLE = N\n"}, True)
    case(suite, "a leading blank makes TLP ignore the line", {conf: "  WOL_DISABLE=N\n"}, True)
    case(suite, "only exactly Y disables", {conf: "WOL_DISABLE=y\n"}, False)
    case(suite, "1 is not Y", {conf: "WOL_DISABLE=1\n"}, False)
    case(suite, "tlp.d in name order", {conf: "\n", d + "10-a.conf": "WOL_DISABLE=Y\n", d + "20-b.conf": "WOL_DISABLE=N\n"},
         False)
    case(suite, "tlp.conf wins over tlp.d", {conf: "WOL_DISABLE=Y\n", d + "20-b.conf": "WOL_DISABLE=N\n"}, True)
    case(suite, "/etc/default/tlp only without tlp.conf", {conf: None, "/etc/default/tlp": "WOL_DISABLE=N\n"}, False)
    case(suite, "/etc/default/tlp is ignored beside tlp.conf", {conf: "\n", "/etc/default/tlp": "WOL_DISABLE=N\n"}, True)
    case(suite, "neither tlp.conf nor /etc/default/tlp: TLP stops", {conf: None}, False)
    case(suite, "no defaults.conf: TLP stops", {conf: "\n", "/usr/share/tlp/defaults.conf": None}, False)
    case(suite, "TLP_ENABLE=0", {conf: "TLP_ENABLE=0\n"}, False)
    case(suite, "a USB card is not PCI Ethernet", {conf: "\n"}, False, card="enx001122334455", pci_class="")
    case(suite, "a wireless card", {conf: "\n"}, False, card="wlp2s0", wireless=True)
    case(suite, "another PCI class", {conf: "\n"}, False, pci_class="0x028000")
