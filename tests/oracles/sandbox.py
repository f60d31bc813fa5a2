"""What every differential case shares: the real programs fetched as Debian
packages, a tree of configuration files per case, Netrouse's prediction for
it, and a sandbox to run a real program in.

The sandbox is a user, network and mount namespace. Inside it /run is an
empty tmpfs and /etc, /usr and /var are overlays whose changes vanish with
the namespace, so nothing a case does (a folder made for a mount point, a
file a program writes) reaches this machine, even when the tests run as
root. The case's folders are bound over the real ones.
"""
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from suite import skip as skip_suite  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def reason_names():
    """OwnerReason's values in order, as the probe numbers them."""
    text = open(os.path.join(HERE, "..", "..", "report", "report.h")).read()
    body = text.split("enum class OwnerReason {", 1)[1].split("};", 1)[0]
    names = []
    for line in body.splitlines():
        line = line.split("//", 1)[0].strip()
        names += [n.strip() for n in line.split(",") if n.strip()]
    return names


REASONS = reason_names()


class Suite:
    def __init__(self, build):
        self.build = os.path.abspath(build)
        self.probe = os.path.join(self.build, "netrouse_owners_probe")
        self.failures = []
        self.count = 0
        self.started = time.monotonic()
        fetched = subprocess.run([sys.executable, os.path.join(HERE, "fetch.py"), self.build],
                                 stdout=subprocess.PIPE, text=True)
        if fetched.returncode != 0:
            self.skip("the real programs could not be fetched")
        self.oracles = fetched.stdout.strip()
        if subprocess.run(["unshare", "-rnm", "true"], stderr=subprocess.DEVNULL).returncode != 0:
            self.skip("user, network and mount namespaces cannot be made here")
        self.libraries = ":".join(os.path.join(self.oracles, d)
                                  for d in ("usr/lib/x86_64-linux-gnu", "lib/x86_64-linux-gnu"))

    skip = staticmethod(skip_suite)

    def program(self, path):
        return os.path.join(self.oracles, path.lstrip("/"))

    def check(self, name, ok, detail=""):
        self.count += 1
        verbose = os.environ.get("VERBOSE")
        print(("ok: " if ok else "FAIL: ") + name + ("" if ok and not verbose else "\n    " + str(detail)))
        if not ok:
            self.failures.append(name)

    def finish(self):
        for root in TREES:
            shutil.rmtree(root, ignore_errors=True)
            shutil.rmtree(root + "-generated", ignore_errors=True)
        print(f"{len(self.failures)} of {self.count} failed in {time.monotonic() - self.started:.1f} s")
        return 1 if self.failures else 0

    # --- Netrouse's side --------------------------------------------------

    def netrouse(self, root, own_parser=False, **facts):
        """The probe's owners and verdict for one interface of the tree."""
        facts.setdefault("type", "ether")
        args = [self.probe] + (["--own-parser"] if own_parser else []) + [root, json.dumps(facts)]
        # libnm from the fetched package, as where NetworkManager is installed.
        env = dict(os.environ, LD_LIBRARY_PATH=self.libraries)
        p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30, env=env)
        if p.returncode != 0:
            raise RuntimeError(p.stderr)
        ours = json.loads(p.stdout)
        for o in ours["owners"]:
            o["reasons"] = [REASONS[r] for r in o["reasons"]]
        return ours

    # --- The real programs' side ------------------------------------------

    def sandbox(self, root, folders, script, veths=(), timeout=30, sysfs="rw", user_namespace=True):
        """Runs the shell `script` in a fresh sandbox where each of `folders`
        (absolute) is the case's copy under `root`; `veths` are (name, MAC)
        pairs made first; `sysfs` "ro" tells libudev users that no udev runs
        here (NetworkManager then does not wait for it), "host" keeps the
        machine's (systemd needs its cgroups). `user_namespace` False runs
        as this machine's root (which must be who runs the tests), for
        programs that change their user and groups, as cron does. Returns
        the output, stdout and stderr together."""
        scratch = tempfile.mkdtemp(prefix="netrouse-sandbox-")
        lines = ["set -e"]
        for i, (name, mac) in enumerate(veths):
            lines.append(f"ip link add {shlex.quote(name)} address {mac} type veth peer name oracle-peer{i}")
        if sysfs != "host":  # "host": the machine's own, with its cgroups
            lines.append(f"mount -t sysfs -o {sysfs} sysfs /sys")
        lines.append("mount -t tmpfs tmpfs /run")
        for top in ("/etc", "/usr", "/var"):
            upper, work = os.path.join(scratch, top[1:], "u"), os.path.join(scratch, top[1:], "w")
            os.makedirs(upper)
            os.makedirs(work)
            lines.append(f"mount -t overlay overlay -o lowerdir={top},upperdir={upper},workdir={work} {top}")
        for folder in folders:
            os.makedirs(root + folder, exist_ok=True)
            lines.append(f"mkdir -p {shlex.quote(folder)} && mount --bind {shlex.quote(root + folder)} "
                         f"{shlex.quote(folder)}")
        lines.append(f"export LD_LIBRARY_PATH={shlex.quote(self.libraries)}")
        lines.append(script)
        try:
            p = subprocess.run(["unshare", "-rnm" if user_namespace else "-nm", "sh", "-c", "\n".join(lines)],
                               stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, timeout=timeout)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
        return p.stdout


TREES = []  # removed when the suite finishes


def tree(files):
    """A root folder holding a case's files: path -> text, ("link", target)
    or (text, mode)."""
    root = tempfile.mkdtemp(prefix="netrouse-oracle-")
    TREES.append(root)
    os.chmod(root, 0o755)
    for path, content in files.items():
        target = os.path.join(root, path.lstrip("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if isinstance(content, tuple) and content[0] == "link":
            os.symlink(content[1], target)
            continue
        text, mode = content if isinstance(content, tuple) else (content, 0o644)
        with open(target, "w") as f:
            f.write(text)
        os.chmod(target, mode)
    return root


def decider(ours):
    return ours["owners"][ours["decider"]] if "decider" in ours else None
