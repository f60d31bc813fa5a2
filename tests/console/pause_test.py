#!/usr/bin/env python3
"""The Windows programs started by a double click keep their window: on a
console of their own (Wine on a pseudo-terminal of the test's own: the
program is the only process on it) the program says that the window
closes with it and waits for a key; from a shell (cmd /c on the same kind
of terminal) or with its output redirected it never waits.

Usage: pause_test.py EMULATOR PROGRAM...
"""
import os
import pty
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from suite import Suite, skip  # noqa: E402

emulator, programs = sys.argv[1], sys.argv[2:]
PROMPT = "按任意键关闭窗口"
suite = Suite()
check = suite.check


class Terminal:
    """A program on a pseudo-terminal of its own."""

    def __init__(self, argv):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execvp(argv[0], argv)
        self.out = b""
        self.status = None

    def read(self, seconds, until=None):
        """Reads for this long, or until the text shows up or the program ends."""
        end = time.monotonic() + seconds
        while time.monotonic() < end and self.status is None:
            if until and until in self.text():
                return True
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                try:
                    data = os.read(self.fd, 4096)
                except OSError:
                    data = b""
                self.out += data
            self.poll()
        return bool(until and until in self.text())

    def poll(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
        return self.status

    def text(self):
        return self.out.decode(errors="replace")

    def kill(self):
        if self.poll() is None:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


for program in programs:
    name = os.path.basename(program)
    # --version ends at once: what is left is the wait.
    args = ["--version"]

    # A console of its own: the prompt, then the window stays until a key.
    t = Terminal([emulator, program] + args)
    try:
        prompted = t.read(60, until=PROMPT)
        t.read(2)
        still = t.poll() is None
        os.write(t.fd, b"x")
        t.read(20)
        check(f"{name}: a console of its own says it closes and waits for a key", prompted and still
              and t.status == 0 and name.replace(".exe", "") + " " in t.text(), (prompted, still, t.status, t.text()))
    finally:
        t.kill()

    # Started from a shell: the window is the shell's, no wait.
    t = Terminal([emulator, "cmd", "/c", winpath(program)] + args)
    try:
        t.read(60)
        check(f"{name}: from cmd /c it never waits", t.status == 0 and PROMPT not in t.text(),
              (t.status, t.text()))
    finally:
        t.kill()

    # Output redirected: a script reads it, no wait.
    began = time.monotonic()
    done = subprocess.run([emulator, program] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)
    check(f"{name}: redirected, it never waits", done.returncode == 0 and PROMPT.encode() not in done.stderr
          and time.monotonic() - began < 30, (done.returncode, done.stderr))

suite.finish()
