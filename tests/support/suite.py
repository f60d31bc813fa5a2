"""What the Python suites share: a suite that counts its checks, skips the
same way everywhere and ends with one status; network namespaces made for
a block and removed after it; the end of the Wine prefix's server.

Use from a test script:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
    from suite import Namespaces, Suite, skip, stop_wine
"""
import os
import shutil
import subprocess
import sys

# The detail of a failed check is cut here: enough for a report or a log,
# not a terminal full.
DETAIL_LIMIT = 3000


def skip(reason):
    """Ends the suite as skipped: status 77, which CTest shows as skipped;
    where CI is set a skip is a failure (what CI cannot test is not tested)."""
    print("SKIP: " + reason, flush=True)
    sys.exit(1 if os.environ.get("CI") else 77)


class Suite:
    def __init__(self):
        self.failures = []
        self.passed = 0

    def check(self, name, ok, detail=""):
        """One named check; its detail is shown only when it fails."""
        print(("ok: " if ok else "FAIL: ") + name + ("" if ok else "\n  " + str(detail)[:DETAIL_LIMIT]), flush=True)
        if ok:
            self.passed += 1
        else:
            self.failures.append(name)
        return ok

    skip = staticmethod(skip)

    def finish(self, what=""):
        """Ends the suite: status 1 when any check failed, else 0."""
        print(f"{what}{', ' if what else ''}{self.passed} passed, {len(self.failures)} failed", flush=True)
        sys.exit(1 if self.failures else 0)


def ip_command():
    return shutil.which("ip")


class Namespaces:
    """Network namespaces of these names, each with its loopback up, until
    close() (or the end of a with block) removes all of them, whatever
    happened in between; none is left behind when making one fails."""

    def __init__(self, *names):
        self.ip = ip_command()
        self.names = []
        try:
            for n in names:
                subprocess.run([self.ip, "netns", "add", n], check=True)
                self.names.append(n)
                subprocess.run([self.ip, "-n", n, "link", "set", "lo", "up"], check=True)
        except BaseException:
            self.close()
            raise

    def close(self):
        for n in self.names:
            subprocess.run([self.ip, "netns", "del", n], stderr=subprocess.DEVNULL)
        self.names = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def can_make_namespaces():
    """Whether this machine lets the test make a network namespace (root and iproute2)."""
    ip = ip_command()
    if not ip or (hasattr(os, "geteuid") and os.geteuid() != 0):
        return False
    probe = f"netrouse-probe-{os.getpid()}"
    if subprocess.run([ip, "netns", "add", probe], stderr=subprocess.DEVNULL).returncode != 0:
        return False
    subprocess.run([ip, "netns", "del", probe], stderr=subprocess.DEVNULL)
    return True


def stop_wine(emulator):
    """Under Wine, the prefix's wineserver ends (and is waited for); the next
    Wine program starts a new one, in the network namespace it runs in
    (Wine's sockets live in the server). Nothing to do without Wine."""
    if emulator:
        subprocess.run(list(emulator) + ["--stop-server"])
