"""udev rules that run ethtool with "wol": whether a rule runs for the card's
"add" event, by `udevadm test --action=add` on a veth (it lists what it
would run and runs nothing)."""
from sandbox import tree

RULE_FOLDERS = ["/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d"]
VETH = "02:ab:cd:00:50:05"  # letters, for the case of ATTR{address}
RULES = "/etc/udev/rules.d/70-wol.rules"


def udev_runs(suite, root, name):
    """The commands udev runs for the add event."""
    out = suite.sandbox(root, RULE_FOLDERS,
                        f"{suite.program('/bin/udevadm')} test --action=add /sys/class/net/{name} 2>&1",
                        veths=[(name, VETH)])
    return [line[len("run: '"):-1] for line in out.splitlines() if line.startswith("run: '") and line.endswith("'")]


def case(suite, label, rules, want_runs, name="wol0", extra=None):
    files = {RULES: rules, "/usr/sbin/ethtool": "", "/bin/sh": ""}
    files.update(extra or {})
    root = tree(files)
    real = [c for c in udev_runs(suite, root, name) if "wol" in c]
    ours = suite.netrouse(root, name=name, mac=VETH, kind="veth", driver="veth")
    runs = [o for o in ours["owners"] if o["owner"] == "udev" and "UdevNotOnAdd" not in o["reasons"]]
    detail = f"udev runs {real}; netrouse: {[(o['setting'], o['effect'], o['reasons']) for o in ours['owners']]}"
    if want_runs is None:  # Netrouse cannot judge: it must say so, whatever udev did
        ok = bool(runs) and all(o["effect"] == "unknown" for o in runs)
    else:
        ok = bool(real) == want_runs and bool(runs) == want_runs
    suite.check(f"udev rules: {label}", ok, detail)
    return real, ours


def run(suite):
    on = 'RUN+="/usr/sbin/ethtool -s %k wol g"'
    for label, rule, want in (
            ("add event", f'ACTION=="add", SUBSYSTEM=="net", KERNEL=="wol*", {on}', True),
            ("no ACTION test: every event", f'SUBSYSTEM=="net", KERNEL=="wol*", {on}', True),
            ("remove event", f'ACTION=="remove", SUBSYSTEM=="net", {on}', False),
            ("change event", f'ACTION=="change", {on}', False),
            ("ACTION other than remove", f'ACTION!="remove", SUBSYSTEM=="net", {on}', True),
            ("ACTION alternatives", f'ACTION=="change|add", {on}', True),
            ("KERNEL that differs", f'ACTION=="add", KERNEL=="eth*", {on}', False),
            # NAME is what an earlier rule assigned (80-net-setup-link.rules
            # for most cards): here none did.
            ("NAME before any rule sets it", f'ACTION=="add", NAME=="wol0", {on}', False),
            ("NAME empty before any rule sets it", f'ACTION=="add", NAME=="", {on}', True),
            ("ATTR{address} as written", f'ACTION=="add", ATTR{{address}}=="{VETH}", {on}', True),
            ("ATTR{address} is case-sensitive", f'ACTION=="add", ATTR{{address}}=="{VETH.upper()}", {on}', False),
            ("SUBSYSTEMS=pci on a card without PCI parent", f'ACTION=="add", SUBSYSTEMS=="pci", {on}', False),
            ("SUBSYSTEM that differs", f'ACTION=="add", SUBSYSTEM=="block", {on}', False),
            ("DRIVER of the interface itself", f'ACTION=="add", DRIVER=="veth", {on}', False),
    ):
        case(suite, label, rule + "\n", want)
    # A relative program: udev lists it as written and, when it runs it,
    # looks in /usr/lib/udev (udev_event_spawn), where no ethtool is; the
    # run itself cannot be shown by udevadm test, so the listing is checked
    # here and the path in the unit tests.
    real, ours = case(suite, "relative ethtool is listed", f'ACTION=="add", RUN+="ethtool -s $name wol g"\n', True)
    owner = [o for o in ours["owners"] if o["owner"] == "udev"]
    suite.check("udev rules: relative ethtool does nothing",
                real == ["ethtool -s wol0 wol g"] and owner and owner[0]["effect"] == "none" and
                "UdevRelativeEthtool" in owner[0]["reasons"], owner)
    # NAME== compares with what an earlier rule assigned: here for every card.
    case(suite, "NAME after a rule that sets it", f'ACTION=="add", NAME=="wol0", {on}\n', True,
         extra={"/usr/lib/udev/rules.d/60-name.rules": 'SUBSYSTEM=="net", NAME="wol0"\n'})
    case(suite, "NAME after a rule that sets another name", f'ACTION=="add", NAME=="wol0", {on}\n', False,
         extra={"/usr/lib/udev/rules.d/60-name.rules": 'SUBSYSTEM=="net", NAME="lan0"\n'})
    # A rule assigning NAME for another card only leaves NAME unset here.
    case(suite, "NAME after a rule for another card", f'ACTION=="add", NAME=="", {on}\n', True,
         extra={"/usr/lib/udev/rules.d/60-name.rules": 'SUBSYSTEM=="net", KERNEL=="eth9", NAME="lan0"\n'})
    # After a rule that may or may not have named the card: not judged.
    case(suite, "NAME after a rule not judged here", f'ACTION=="add", NAME=="wol0", {on}\n', None,
         extra={"/usr/lib/udev/rules.d/60-name.rules": 'SUBSYSTEM=="net", ENV{ID_BUS}=="pci", NAME="wol0"\n'})
    case(suite, "ENV{INTERFACE} is the kernel's name", f'ACTION=="add", ENV{{INTERFACE}}=="wol0", {on}\n', True)
    case(suite, "ENV{INTERFACE} of another card", f'ACTION=="add", ENV{{INTERFACE}}=="eth*", {on}\n', False)
    # A shell: udev runs /bin/sh with the quoted command.
    case(suite, "RUN through /bin/sh -c", 'ACTION=="add", RUN+="/bin/sh -c \'/usr/sbin/ethtool -s $name wol g\'"\n', True)
    # The package's own rules, as on a machine: 80-net-setup-link.rules
    # assigns NAME (for cards with a predictable name: not a veth).
    real = {"/usr/lib/udev/rules.d/" + n: open(suite.program("/lib/udev/rules.d/" + n)).read()
            for n in ("75-net-description.rules", "80-net-setup-link.rules")}
    case(suite, "NAME in a file before 80-net-setup-link.rules", f'ACTION=="add", NAME=="wol*", {on}\n', False,
         extra=real)
    # A rules file of the same name in /etc hides the one in /usr/lib.
    case(suite, "/etc hides /usr/lib", "# nothing\n", False,
         extra={"/usr/lib/udev/rules.d/70-wol.rules": f'ACTION=="add", {on}\n'})
    # GOTO passes over the rules up to its LABEL; without a later LABEL udev
    # ignores it.
    rule = f'ACTION=="add", KERNEL=="wol*", {on}\n'
    case(suite, "GOTO that does not hold", f'SUBSYSTEM!="net", GOTO="end"\n{rule}LABEL="end"\n', True)
    case(suite, "GOTO that holds", f'SUBSYSTEM=="net", GOTO="end"\n{rule}LABEL="end"\n', False)
    case(suite, "GOTO without its LABEL", f'SUBSYSTEM=="net", GOTO="nowhere"\n{rule}', True)
    case(suite, "GOTO to a LABEL before it", f'LABEL="end"\nSUBSYSTEM=="net", GOTO="end"\n{rule}', True)
    # ID_NET_DRIVER is set by 80-net-setup-link.rules' builtin: empty before it.
    case(suite, "ENV{ID_NET_DRIVER} before 80-net-setup-link.rules",
         f'ACTION=="add", ENV{{ID_NET_DRIVER}}=="veth", {on}\n', False, extra=real)
    case(suite, "ENV{ID_NET_DRIVER} after 80-net-setup-link.rules", "# nothing\n", True,
         extra={**real, "/etc/udev/rules.d/81-wol.rules": f'ACTION=="add", ENV{{ID_NET_DRIVER}}=="veth", {on}\n'})
