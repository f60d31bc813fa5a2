"""systemd: which services the next boot starts and in which order, by
systemd itself. `systemd --test` dumps the start-up transaction it would
run (the jobs, and every unit's After=/Before= with those it adds
itself), as a user that is not root inside the sandbox, over the case's
/etc/systemd/system and the units of Debian's packages; `systemctl --root
is-enabled` says whether each service is enabled. Netrouse reads the same
tree; a service that runs `ethtool -s wol0 wol ...` must be an owner that
writes exactly when systemd starts it, and of two writers the verdict
must follow systemd's order (unknown where systemd orders neither after
the other)."""
import os
import re
import shlex
import subprocess

from sandbox import tree

ETC = "/etc/systemd/system/"
LIB = "/usr/lib/systemd/system/"


def package_units(suite):
    return suite.program("/lib/systemd/system")


def files_for(suite, units, extra=None):
    """The tree: the case's units in /etc/systemd/system (text, or
    ("link", target) for a symlink), Debian's in /usr/lib, ethtool and
    systemd present."""
    files = {"/usr/lib/systemd/systemd": "", "/usr/sbin/ethtool": ("", 0o755), "/bin/sh": ("", 0o755),
             LIB.rstrip("/"): ("link", package_units(suite))}
    for path, content in units.items():
        files[path if path.startswith("/") else ETC + path] = content
    files.update(extra or {})
    return files


def enable(name, target="multi-user.target"):
    return {f"{target}.wants/{name}": ("link", ETC + name)}


def systemd_test(suite, root):
    """The jobs of the start-up transaction, and the After= graph of their
    units (unit -> the units it is ordered after)."""
    systemd = suite.program("/lib/systemd/systemd")
    script = (f"mkdir -p /usr/lib/systemd/system && mount --bind {shlex.quote(package_units(suite))} "
              "/usr/lib/systemd/system\n"
              f"[ -e {root}/etc/rc.local ] && cp -p {root}/etc/rc.local /etc/rc.local\n"
              f"LD_LIBRARY_PATH={suite.program('/usr/lib/x86_64-linux-gnu/systemd')} "
              f"unshare --user --map-user=1000 --map-group=1000 {systemd} --test --system --unit=default.target "
              "--no-pager 2>&1 || true")
    # The machine's own init scripts (which systemd's sysv generator turns
    # into services) stay out: the case's empty folders stand over them.
    sysv = ["/etc/init.d"] + [f"/etc/rc{level}.d" for level in "0123456S"]
    out = suite.sandbox(root, ["/etc/systemd/system"] + sysv, script, timeout=60, sysfs="host")
    jobs = set(re.findall(r"^\t\tAction: (\S+) -> start$", out, re.M))
    after = {}
    unit = None
    for line in out.splitlines():
        m = re.match(r"^\t-> Unit (\S+):$", line)
        if m:
            unit = m.group(1)
            continue
        m = re.match(r"^\t\t(After|Before): (\S+) ", line)
        if unit and m:
            a, b = (unit, m.group(2)) if m.group(1) == "After" else (m.group(2), unit)
            after.setdefault(a, set()).add(b)
    return jobs, after, out


def ordered_before(after, jobs, earlier, later):
    """`later` waits for `earlier` through units of the transaction."""
    seen, queue = set(), [later]
    while queue:
        u = queue.pop()
        for w in after.get(u, ()):
            if w not in jobs or w in seen:
                continue
            if w == earlier:
                return True
            seen.add(w)
            queue.append(w)
    return False


def is_enabled(suite, root, name):
    p = subprocess.run([suite.program("/bin/systemctl"), f"--root={root}", "is-enabled", name],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=30,
                       env=dict(os.environ, LD_LIBRARY_PATH=suite.program("/usr/lib/x86_64-linux-gnu/systemd")))
    return p.stdout.strip().splitlines()[-1] if p.stdout.strip() else ""


def ours(suite, root):
    return suite.netrouse(root, name="wol0", mac="02:00:00:00:50:00", kind="veth", driver="veth")


ONESHOT = ("[Service]\nType=oneshot\nExecStart=/usr/sbin/ethtool -s {card} wol {letters}\n"
           "[Install]\nWantedBy=multi-user.target\n")


def start_case(suite, label, units, unit, extra=None, enabled=None):
    """Whether boot starts `unit`, whose ethtool writes wol0's WoL."""
    root = tree(files_for(suite, units, extra))
    jobs, _, out = systemd_test(suite, root)
    real = unit in jobs
    mine = ours(suite, root)
    writes = [o for o in mine["owners"] if o["owner"] in ("systemd-service", "rc-local") and o["effect"] == "on"]
    named = [o for o in mine["owners"] if o["owner"] in ("systemd-service", "rc-local")]
    detail = f"systemd starts it: {real}; netrouse {[(o['file'], o['effect'], o['reasons']) for o in named]}"
    ok = bool(writes) == real and (real or named or not any("wol" in f for f in units))
    if enabled is not None:
        state = is_enabled(suite, root, unit)
        ok = ok and state == enabled
        detail += f"; systemctl is-enabled: {state}"
    suite.check(f"systemd starts: {label}", ok, detail + ("" if ok else "\n" + out[-2000:]))


def order_case(suite, label, units, first, second, extra=None, want=None):
    """Two writers: `first` turns wol0's WoL on, `second` off. The verdict
    follows systemd's order: the one ordered after the other (and that
    waits for its ExecStart where it is a service) decides; neither:
    unknown."""
    root = tree(files_for(suite, units, extra))
    jobs, after, out = systemd_test(suite, root)
    scripts = {init_script_unit(path) for path in (extra or {}) if path.startswith("/etc/init.d/")}
    def done_before(a, b):
        # A oneshot service's start is done once its ExecStart has run; so
        # is an init script's (the generator makes it Type=forking).
        text = units.get(a, "")
        oneshot = (isinstance(text, str) and "Type=oneshot" in text or a.endswith("wait-online.service")
                   or a in scripts)
        return oneshot and ordered_before(after, jobs, a, b)
    if done_before(first, second):
        real = "off"
    elif done_before(second, first):
        real = "on"
    else:
        real = "unknown"
    if want is not None and real != want:
        suite.check(f"systemd orders: {label} (the case)", False, f"systemd's order gives {real}, the case expects {want}")
    mine = ours(suite, root)
    suite.check(f"systemd orders: {label}", mine["next_boot"] == real,
                f"systemd: {real} (jobs {first in jobs}, {second in jobs}); netrouse {mine['next_boot']} "
                f"{[(o['owner'], o['file'], o['effect'], o['reasons']) for o in mine['owners']]}")


def init_script_unit(path):
    """The service systemd's sysv generator makes of an init script."""
    name = os.path.basename(path)
    return (name[:-3] if name.endswith(".sh") else name) + ".service"


def init_script(letters="g", header=""):
    body = f"/usr/sbin/ethtool -s wol0 wol {letters}"
    if header is not None:
        header = f"### BEGIN INIT INFO\n{header}### END INIT INFO\n"
    return (f"#!/bin/sh\n{header or ''}case \"$1\" in\n  start) {body} ;;\nesac\nexit 0\n", 0o755)


def sysv_case(suite, label, files, unit, next_boot=None):
    """Whether boot starts the service systemd's sysv generator makes of an
    init script (systemd --test runs the generators). A script boot does not
    start must still be named, as one that never runs; `next_boot`, where
    given, is the verdict the case's script makes."""
    root = tree(files_for(suite, {}, files))
    jobs, _, out = systemd_test(suite, root)
    real = unit in jobs
    mine = ours(suite, root)
    named = [o for o in mine["owners"] if o["owner"] == "systemd-service" and o["file"].startswith("/etc/init.d/")]
    writes = [o for o in named if o["effect"] == "on"]
    ok = bool(writes) == real and (real or named or not any(p.endswith(unit[:-8]) for p in files))
    ok = ok and (next_boot is None or mine["next_boot"] == next_boot)
    suite.check(f"systemd's sysv generator: {label}", ok,
                f"systemd starts {unit}: {real}; netrouse {[(o['file'], o['effect'], o['reasons']) for o in named]}"
                + ("" if ok else "\n" + out[-2000:]))


def run_init_scripts(suite):
    script = init_script()
    s01 = ("link", "../init.d/wol")
    sysv_case(suite, "an S link in rc2.d", {"/etc/init.d/wol": script, "/etc/rc2.d/S01wol": s01}, "wol.service")
    sysv_case(suite, "no S link", {"/etc/init.d/wol": script, "/etc/rc2.d/K01wol": s01}, "wol.service")
    sysv_case(suite, "only in rc5.d, graphical.target's", {"/etc/init.d/wol": script, "/etc/rc5.d/S01wol": s01},
              "wol.service")
    sysv_case(suite, "only in rc1.d, rescue.target's", {"/etc/init.d/wol": script, "/etc/rc1.d/S01wol": s01},
              "wol.service")
    sysv_case(suite, "not executable by its owner", {"/etc/init.d/wol": (script[0], 0o655), "/etc/rc2.d/S01wol": s01},
              "wol.service")
    sysv_case(suite, "a .sh script", {"/etc/init.d/wol.sh": script, "/etc/rc3.d/S02wol.sh": ("link", "../init.d/wol.sh")},
              "wol.service")
    sysv_case(suite, "a packaging leftover", {"/etc/init.d/wol.dpkg-old": script,
                                              "/etc/rc2.d/S01wol.dpkg-old": ("link", "../init.d/wol.dpkg-old")},
              "wol.dpkg-old.service")
    sysv_case(suite, "a unit file of its name, not enabled",
              {"/etc/init.d/wol": script, "/etc/rc2.d/S01wol": s01, ETC + "wol.service": "[Service]\nExecStart=/bin/true\n"},
              "wol.service")
    # As Debian's init scripts are written: the LSB functions sourced first
    # (this machine's, from sysvinit-utils, which Debian marks essential);
    # the hooks they source in a loop are not judged, the script's own line
    # after them decides.
    lsb = {path: open(path).read() for path in ["/lib/lsb/init-functions"] + [
        os.path.join("/lib/lsb/init-functions.d", n) for n in sorted(os.listdir("/lib/lsb/init-functions.d"))]}
    debian = ("#!/bin/sh\n### BEGIN INIT INFO\n# Provides:          wol\n# Required-Start:    $network $remote_fs $syslog\n"
              "# Required-Stop:\n# Default-Start:     2 3 4 5\n# Default-Stop:\n# Short-Description: Wake-on-LAN\n"
              "### END INIT INFO\n. /lib/lsb/init-functions\ncase \"$1\" in\n  start)\n    log_action_msg \"WoL\"\n"
              "    ethtool -s wol0 wol g\n    ;;\n  stop) ;;\n  *) echo \"Usage: $0 start\"; exit 1 ;;\nesac\nexit 0\n")
    sysv_case(suite, "a Debian init script", {"/etc/init.d/wol": (debian, 0o755), **lsb,
                                              **{f"/etc/rc{n}.d/S01wol": s01 for n in "2345"}}, "wol.service", "on")
    sysv_case(suite, "the link's name, not its target", {"/etc/init.d/wol": script, "/etc/rc2.d/S01other": s01},
              "wol.service")

    on, off = ONESHOT.format(card="wol0", letters="g"), ONESHOT.format(card="wol0", letters="d")
    order_case(suite, "a service after an init script",
               {"b.service": "[Unit]\nAfter=wol.service\n" + off, **enable("b.service")}, "wol.service", "b.service",
               extra={"/etc/init.d/wol": script, "/etc/rc2.d/S01wol": s01}, want="off")
    order_case(suite, "an init script's X-Start-Before",
               {"b.service": off, **enable("b.service")}, "wol.service", "b.service",
               extra={"/etc/init.d/wol": init_script(header="# X-Start-Before: b\n"), "/etc/rc2.d/S01wol": s01},
               want="off")
    order_case(suite, "an init script after $network",
               {"a.service": "[Unit]\nDefaultDependencies=no\nBefore=network-online.target\n" + on,
                **enable("a.service", "network-online.target")}, "a.service", "wol.service",
               extra={"/etc/init.d/wol": init_script("d", "# Required-Start: $network\n"), "/etc/rc2.d/S01wol": s01},
               want="off")
    order_case(suite, "init scripts without a header, by their S links", {}, "a.service", "b.service",
               extra={"/etc/init.d/a": init_script("g", None), "/etc/rc2.d/S10a": ("link", "../init.d/a"),
                      "/etc/init.d/b": init_script("d", None), "/etc/rc2.d/S20b": ("link", "../init.d/b")}, want="off")
    order_case(suite, "init scripts with headers: their S links do not order them", {}, "a.service", "b.service",
               extra={"/etc/init.d/a": init_script("g"), "/etc/rc2.d/S10a": ("link", "../init.d/a"),
                      "/etc/init.d/b": init_script("d"), "/etc/rc2.d/S20b": ("link", "../init.d/b")}, want="unknown")


def run(suite):
    wol = ONESHOT.format(card="wol0", letters="g")
    start_case(suite, "enabled for multi-user.target", {"wol.service": wol, **enable("wol.service")}, "wol.service",
               enabled="enabled")
    start_case(suite, "written, not enabled", {"wol.service": wol}, "wol.service", enabled="disabled")
    start_case(suite, "a template's instance", {"wol@.service": ONESHOT.format(card="%i", letters="g"),
                                                "multi-user.target.wants/wol@wol0.service": ("link", ETC + "wol@.service")},
               "wol@wol0.service", enabled="enabled")
    start_case(suite, "enabled for graphical.target", {"wol.service": wol, **enable("wol.service", "graphical.target")},
               "wol.service")
    start_case(suite, "enabled for a target boot does not reach",
               {"wol.service": wol, **enable("wol.service", "rescue.target")}, "wol.service")
    start_case(suite, "wanted by network-online.target, which nothing pulls in",
               {"wol.service": wol, **enable("wol.service", "network-online.target")}, "wol.service")
    start_case(suite, "wanted by network-online.target, which a service pulls in",
               {"wol.service": wol, **enable("wol.service", "network-online.target"),
                "online.service": "[Unit]\nWants=network-online.target\n[Service]\nExecStart=/bin/true\n",
                **enable("online.service")}, "wol.service")
    start_case(suite, "required by an enabled service",
               {"wol.service": wol, "main.service": "[Unit]\nRequires=wol.service\n[Service]\nExecStart=/bin/true\n",
                **enable("main.service")}, "wol.service")
    start_case(suite, "masked in /etc", {"wol.service": ("link", "/dev/null"), **enable("wol.service")}, "wol.service",
               extra={"/usr/local/lib/systemd/system/wol.service": wol}, enabled="masked")
    start_case(suite, "sysinit.target's folder",
               {"wol.service": "[Unit]\nDefaultDependencies=no\n" + wol, **enable("wol.service", "sysinit.target")},
               "wol.service")
    rc = "#!/bin/sh\n/usr/sbin/ethtool -s wol0 wol g\nexit 0\n"
    start_case(suite, "/etc/rc.local, executable", {}, "rc-local.service", extra={"/etc/rc.local": (rc, 0o755)})
    start_case(suite, "/etc/rc.local, not executable", {}, "rc-local.service", extra={"/etc/rc.local": (rc, 0o644)})

    on, off = ONESHOT.format(card="wol0", letters="g"), ONESHOT.format(card="wol0", letters="d")
    order_case(suite, "nothing orders them", {"a.service": on, "b.service": off, **enable("a.service"),
                                              **enable("b.service")}, "a.service", "b.service", want="unknown")
    order_case(suite, "After=", {"a.service": on, "b.service": "[Unit]\nAfter=a.service\n" + off,
                                 **enable("a.service"), **enable("b.service")}, "a.service", "b.service", want="off")
    order_case(suite, "Before=", {"a.service": "[Unit]\nBefore=b.service\n" + on, "b.service": off,
                                  **enable("a.service"), **enable("b.service")}, "a.service", "b.service", want="off")
    order_case(suite, "through network.target",
               {"a.service": "[Unit]\nBefore=network.target\n" + on, "b.service": "[Unit]\nAfter=network.target\n" + off,
                **enable("a.service"), **enable("b.service"),
                "c.service": "[Unit]\nWants=network.target\n[Service]\nExecStart=/bin/true\n", **enable("c.service")},
               "a.service", "b.service", want="off")
    order_case(suite, "after multi-user.target",
               {"a.service": on, "b.service": "[Unit]\nAfter=multi-user.target\n" + off, **enable("a.service"),
                **enable("b.service")}, "a.service", "b.service", want="off")
    order_case(suite, "a simple service is not waited for",
               {"a.service": on.replace("Type=oneshot", "Type=simple"), "b.service": "[Unit]\nAfter=a.service\n" + off,
                **enable("a.service"), **enable("b.service")}, "a.service", "b.service", want="unknown")
    order_case(suite, "DefaultDependencies=no and multi-user.target",
               {"a.service": "[Unit]\nDefaultDependencies=no\n" + on,
                "b.service": "[Unit]\nAfter=multi-user.target\n" + off,
                **enable("a.service"), **enable("b.service")}, "a.service", "b.service", want="unknown")
    run_init_scripts(suite)
