"""netplan: what its generator writes from the YAML, by the real
`generate --root-dir`, and what that output does to the card: udev applies
the .link files (`udevadm test-builtin net_setup_link`), NetworkManager
reads the keyfiles. Netrouse must predict the same from the YAML alone,
and read the same from the generated files."""
import glob
import os
import shutil
import subprocess

import link_cases
from sandbox import decider, tree

VETH = "02:ab:cd:00:50:05"


def generate(suite, root):
    """A copy of the tree with the generator's output added."""
    out = root + "-generated"
    shutil.copytree(root, out, symlinks=True)
    p = subprocess.run([suite.program("/usr/libexec/netplan/generate"), "--root-dir", out],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=30,
                       env=dict(os.environ, LD_LIBRARY_PATH=suite.libraries))
    return out, p


def keyfile_wake(path):
    """The wake-on-lan line netplan wrote, or None."""
    for line in open(path):
        if line.startswith("wake-on-lan="):
            return line.strip().split("=", 1)[1]
    return None


def real_verdict(suite, generated, name):
    """What the generated files do to the card: udev applies the .link
    file; then a keyfile for the card, if any, decides as NetworkManager
    reads its wake-on-lan (0: off, 64: on, 1: NetworkManager's default,
    which with no global setting leaves the card as udev set it). That
    last step is NetworkManager's rule, which cannot be run on a veth: the
    NetworkManager cases hold Netrouse's reading of it."""
    real = link_cases.udev_decision(suite, generated, name, VETH, run=True)
    verdict = link_cases.effect_of_wol(real["wol"])
    profiles = glob.glob(generated + "/run/NetworkManager/system-connections/netplan-*.nmconnection")
    for p in profiles:
        text = open(p).read()
        if f"interface-name={name}\n" not in text:
            continue
        wake = keyfile_wake(p)
        if wake == "0":
            verdict = "off"
        elif wake == "64":
            verdict = "on"
    return verdict, real, profiles


def case(suite, label, yaml, name="wol0", nm=False, want_files=None):
    files = {"/usr/sbin/netplan": "", "/etc/netplan/50-case.yaml": (yaml, 0o600)}
    if nm:
        files["/usr/sbin/NetworkManager"] = ""
    root = tree(files)
    generated, p = generate(suite, root)
    if p.returncode != 0:
        suite.check(f"netplan: {label}", False, "generate failed: " + p.stdout)
        return
    real, udev, profiles = real_verdict(suite, generated, name)
    facts = dict(name=name, mac=VETH, kind="veth", driver="veth")
    predicted = suite.netrouse(root, **facts)
    read = suite.netrouse(generated, **facts)
    written = sorted(os.path.relpath(f, generated) for f in
                     glob.glob(generated + "/run/systemd/network/*.link") + profiles)
    detail = (f"generated {written}, udev {udev}; real {real}; netrouse predicted {predicted['next_boot']} "
              f"({[(o['owner'], o['setting'], o['effect']) for o in predicted['owners']]}), read "
              f"{read['next_boot']} ({[(o['owner'], o['file'], o['setting'], o['effect']) for o in read['owners']]})")
    ok = predicted["next_boot"] == real and read["next_boot"] == real
    if want_files is not None:
        ok = ok and written == sorted(want_files)
    d = decider(predicted)
    if d is not None:
        # The fix goes into the YAML: the owner names the definition.
        ok = ok and d["netplan_id"] != ""
    suite.check(f"netplan: {label}", ok, detail)


LINK = "run/systemd/network/10-netplan-{}.link"
KEYFILE = "run/NetworkManager/system-connections/netplan-{}.nmconnection"


def eth(body, renderer=None, type_renderer=None, ident="wol0"):
    top = f"network:\n  version: 2\n" + (f"  renderer: {renderer}\n" if renderer else "")
    top += "  ethernets:\n" + (f"    renderer: {type_renderer}\n" if type_renderer else "")
    return top + f"    {ident}:\n" + "".join(f"      {line}\n" for line in body)


def run(suite):
    case(suite, "networkd, wakeonlan: true", eth(["wakeonlan: true"]), want_files=[LINK.format("wol0")])
    case(suite, "networkd, wakeonlan: false writes no .link", eth(["wakeonlan: false"]), want_files=[])
    case(suite, "networkd, nothing set writes no .link", eth(["dhcp4: true"]), want_files=[])
    case(suite, "a plain macaddress writes no .link", eth(["macaddress: 02:00:00:00:00:09"]), want_files=[])
    case(suite, "mtu writes a .link with WakeOnLan=off", eth(["mtu: 1400"]), want_files=[LINK.format("wol0")])
    case(suite, "an *-offload key writes a .link", eth(["receive-checksum-offload: false"]),
         want_files=[LINK.format("wol0")])
    case(suite, "set-name writes a .link", eth(["match:", "  macaddress: " + VETH, "set-name: wol0"], ident="lan"),
         want_files=[LINK.format("lan")])
    case(suite, "match by name", eth(["match:", "  name: wol*", "wakeonlan: true"], ident="any"))
    case(suite, "match by driver list", eth(["match:", "  driver: [e1000e, veth]", "wakeonlan: true"], ident="any"))
    case(suite, "match by MAC is PermanentMACAddress", eth(["match:", "  macaddress: " + VETH, "wakeonlan: true"],
                                                          ident="lan"))
    case(suite, "NetworkManager renderer, wakeonlan: true", eth(["wakeonlan: true"], renderer="NetworkManager"),
         nm=True, want_files=[LINK.format("wol0"), KEYFILE.format("wol0")])
    case(suite, "NetworkManager renderer, nothing set", eth(["dhcp4: true"], renderer="NetworkManager"), nm=True,
         want_files=[KEYFILE.format("wol0")])
    case(suite, "per-type renderer overrides the global one",
         eth(["dhcp4: true"], renderer="networkd", type_renderer="NetworkManager"), nm=True,
         want_files=[KEYFILE.format("wol0")])
    case(suite, "per-device renderer overrides the type's",
         eth(["renderer: networkd", "dhcp4: true"], type_renderer="NetworkManager"), nm=True, want_files=[])
    # The .link that says off shadows a user's later one.
    yaml = eth(["mtu: 1400"])
    root_files = {"/etc/systemd/network/50-wol.link": "[Match]\nOriginalName=wol0\n\n[Link]\nWakeOnLan=magic\n"}
    case_with(suite, "netplan's WakeOnLan=off shadows a later .link", yaml, root_files)


def case_with(suite, label, yaml, extra, name="wol0"):
    files = {"/usr/sbin/netplan": "", "/etc/netplan/50-case.yaml": (yaml, 0o600)}
    files.update(extra)
    root = tree(files)
    generated, p = generate(suite, root)
    real, udev, _ = real_verdict(suite, generated, name)
    facts = dict(name=name, mac=VETH, kind="veth", driver="veth")
    predicted = suite.netrouse(root, **facts)
    read = suite.netrouse(generated, **facts)
    d = decider(predicted)
    suite.check(f"netplan: {label}",
                predicted["next_boot"] == real and read["next_boot"] == real and d and d["netplan_id"] == "wol0",
                f"udev {udev}; netrouse predicted {predicted['next_boot']} from {d}, read {read['next_boot']}")
