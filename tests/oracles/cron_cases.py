"""cron: what Debian's cron runs at boot, by cron itself. `cron -f` starts
in the sandbox over the case's crontabs (as at boot: /run/crond.reboot
does not exist yet, so it runs the @reboot lines), a stand-in ethtool in
/usr/sbin records what is asked of it, and after a second cron is
stopped; Netrouse must predict the same WoL for the card."""
import os
import re
import shlex

from sandbox import tree

SPOOL = "/var/spool/cron/crontabs"


def cron_runs(suite, root):
    stub = os.path.join(root, "oracle-ethtool")
    log = os.path.join(root, "oracle-ran")
    with open(stub, "w") as f:
        f.write(f'#!/bin/sh\necho "ethtool $*" >> {log}\n')
    os.chmod(stub, 0o755)
    script = (f"cp {stub} /usr/sbin/ethtool\n"
              f"if [ -e {root}/etc/crontab ]; then cp -p {root}/etc/crontab /etc/crontab; else rm -f /etc/crontab; fi\n"
              f"chmod 1730 {SPOOL}\n"
              f"{shlex.quote(suite.program('/usr/sbin/cron'))} -f -L 15 > /dev/null 2>&1 &\n"
              "sleep 1; kill $! 2>/dev/null; true")
    # cron sets the job's groups, which a user namespace of one user denies:
    # this sandbox is this machine's root in namespaces of mounts and network.
    out = suite.sandbox(root, [SPOOL, "/etc/cron.d", "/usr/local/sbin"], script, timeout=30, user_namespace=False)
    ran = open(log).read() if os.path.exists(log) else ""
    last = None
    for line in ran.splitlines():
        m = re.search(r"(?:-s|--change) wol0 .*wol (\S+)", line)
        if m:
            last = m.group(1)
    if last is None:
        return "unmanaged", out + ran
    return ("on" if "g" in last else "off"), out + ran


def case(suite, label, path, text, mode=0o600, files=None):
    tree_files = {path: (text, mode), "/usr/sbin/cron": "", "/usr/sbin/ethtool": "", "/bin/sh": "",
                  "/etc/passwd": open("/etc/passwd").read(), SPOOL + "/.placeholder": "",
                  "/etc/cron.d/.placeholder": ""}
    tree_files.update(files or {})
    root = tree(tree_files)
    real, out = cron_runs(suite, root)
    ours = suite.netrouse(root, name="wol0", mac="02:00:00:00:50:00", kind="veth", driver="veth")
    named = [o for o in ours["owners"] if o["owner"] == "cron"]
    suite.check(f"cron: {label}", ours["next_boot"] == real and bool(named),
                f"cron ran: {real}; netrouse {ours['next_boot']} "
                f"{[(o['file'], o['line'], o['effect'], o['reasons']) for o in named]}\n{out}")


def run(suite):
    if os.geteuid() != 0:
        print("SKIP: cron: Debian's cron sets the groups of its jobs, which needs root to run the tests")
        return
    on = "@reboot /usr/sbin/ethtool -s wol0 wol g\n"
    case(suite, "root's crontab", SPOOL + "/root", on)
    case(suite, "cron's PATH has no /usr/sbin", SPOOL + "/root", "@reboot ethtool -s wol0 wol g\n")
    case(suite, "a PATH of its own", SPOOL + "/root", "PATH=/usr/sbin:/usr/bin:/bin\n@reboot ethtool -s wol0 wol g\n")
    case(suite, "a PATH set only after the line", SPOOL + "/root",
         "@reboot ethtool -s wol0 wol g\nPATH=/usr/sbin:/usr/bin:/bin\n")
    case(suite, "root's crontab others can read", SPOOL + "/root", on, mode=0o644)
    # The file belongs to whoever runs the test, root inside the sandbox:
    # for another user's name cron finds the wrong owner.
    case(suite, "a crontab named for another user", SPOOL + "/nobody", on)
    system = "@reboot root /usr/sbin/ethtool -s wol0 wol g\n"
    case(suite, "/etc/cron.d", "/etc/cron.d/wol", system, mode=0o644)
    case(suite, "/etc/cron.d with a dot in the name", "/etc/cron.d/wol.cron", system, mode=0o644)
    case(suite, "/etc/cron.d others may write", "/etc/cron.d/wol", system, mode=0o666)
    case(suite, "/etc/cron.d as a user that does not exist", "/etc/cron.d/wol",
         "@reboot nosuchuser /usr/sbin/ethtool -s wol0 wol g\n", mode=0o644)
    case(suite, "/etc/crontab", "/etc/crontab", "@reboot root /usr/sbin/ethtool -s wol0 wol d\n", mode=0o644)
    case(suite, "the command ends at %", SPOOL + "/root", "@reboot /usr/sbin/ethtool -s wol0 wol g%d\n")
    # cron starts the jobs of its @reboot lines all at once: which writes
    # last is not known (seen here both ways), so Netrouse must say unknown.
    both = on + "@reboot /usr/sbin/ethtool -s wol0 wol d\n"
    root = tree({SPOOL + "/root": (both, 0o600), "/usr/sbin/cron": "", "/usr/sbin/ethtool": "", "/bin/sh": "",
                 "/etc/passwd": open("/etc/passwd").read(), "/etc/cron.d/.placeholder": ""})
    ran = {cron_runs(suite, root)[0] for _ in range(3)}
    ours = suite.netrouse(root, name="wol0", mac="02:00:00:00:50:00", kind="veth", driver="veth")
    suite.check("cron: two @reboot lines that disagree", ours["next_boot"] == "unknown" and ran <= {"on", "off"},
                f"cron gave {ran}; netrouse {ours['next_boot']}")
    case(suite, "a script it runs", SPOOL + "/root", "@reboot /usr/local/sbin/wol wol0\n",
         files={"/usr/local/sbin/wol": ("#!/bin/sh\n/usr/sbin/ethtool -s \"$1\" wol g\n", 0o755)})
