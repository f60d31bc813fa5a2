#!/usr/bin/env python3
"""The real program as a process among others: a tool that prints without
end, a standard output that is closed early or is a slow non-blocking
pipe, and the signals that end a run. Each case is a separate check; the
Linux-only ones are skipped for the Windows build.

Usage: process_test.py PROGRAM STANDIN PLATFORM [EMULATOR]
"""
import fcntl
import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from suite import Suite  # noqa: E402

program, standin, platform = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
emulator = sys.argv[4:]
windows = platform == "windows"
suite = Suite()
check = suite.check


def wine_system32():
    """The Wine prefix's System32, as cmake/wine-run.sh chooses the prefix."""
    prefix = os.environ.get("WINEPREFIX") or os.path.join(os.path.dirname(emulator[0]), "..", "build",
                                                           "wineprefix")
    return os.path.join(prefix, "drive_c", "windows", "system32")


class Tools:
    """Stand-ins where the program looks for its tools: the only folder on
    PATH for the test build; System32 for the Windows program (which
    searches nothing else), what they replace set aside until close()."""

    def __init__(self, answers):
        self.dir = tempfile.mkdtemp(prefix="netrouse-tools-")
        self.placed, self.aside = [], []
        for tool, rules in answers.items():
            # As the tests' ToolDir does: the tool's own name, with ".exe"
            # on Windows; the rules beside it under the name's stem.
            name = tool + (".exe" if windows and not tool.endswith(".exe") else "")
            folder = self.dir
            if windows:
                folder = wine_system32()
                if name == "powershell.exe":
                    folder = os.path.join(folder, "WindowsPowerShell", "v1.0")
            exe = os.path.join(folder, name)
            if os.path.exists(exe):
                os.rename(exe, exe + ".netrouse-aside")
                self.aside.append(exe)
            shutil.copy(standin, exe)
            script = os.path.join(folder, os.path.splitext(name)[0] + ".json")
            with open(script, "w") as f:
                json.dump({"rules": rules}, f)
            # The stand-in logs its starts beside itself.
            self.placed += [exe, script, os.path.join(folder, "standin.log")]

    def env(self):
        env = dict(os.environ)
        if windows:
            # Wine's built-in programs of these names must not run instead.
            env["WINEDLLOVERRIDES"] = "powershell.exe,powercfg.exe,bcdedit.exe,arp.exe=n"
        else:
            env["PATH"] = self.dir
        return env

    def pids(self):
        """Processes still running a stand-in of this folder."""
        found = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                if os.readlink(f"/proc/{pid}/exe").startswith(self.dir):
                    found.append(int(pid))
            except OSError:
                pass
        return found

    def close(self):
        for path in self.placed:
            if os.path.exists(path):
                os.remove(path)
        for path in self.aside:
            os.rename(path + ".netrouse-aside", path)
        self.placed, self.aside = [], []
        shutil.rmtree(self.dir, ignore_errors=True)


def command(*args):
    return emulator + [program, *args]


FAIL_REST = {"match": "", "exit": 1}
# What only the inventory script holds.
INVENTORY = "Out-Section 'vendor-settings'"

# A tool that prints without end until the time limit: the run ends in
# the limit plus the drain, with a bounded amount of memory.
tools = Tools({"powershell.exe": [
    {"match": INVENTORY, "stdout": "x" * 65536, "repeat": 10**12}, FAIL_REST]})
before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
start = time.monotonic()
run = subprocess.run(command("--json", "--interface", "lo"), env=tools.env(),
                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
took = time.monotonic() - start
peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
tools.close()
check("endless tool: report written", run.returncode == 0 and json.loads(run.stdout)["windows"]["notes"][0]
      .startswith("Windows 清单在 15 秒内未完成，已终止；未读到: 网卡"), run.stderr.decode(errors="replace")[:300])
# The inventory's fifteen seconds of limit for that tool; nothing else
# runs. The bound only proves that the limit ends the tool (without it the
# run would last until the 120 s timeout above): a busy machine or an
# emulator may take several times the nominal fifteen seconds.
check(f"endless tool: {took:.1f} s", took < 80.0)
check(f"endless tool: peak {peak_mib:.0f} MiB (before {before / 1024:.0f})", peak_mib < 100)

if not windows:
    quick = Tools({"powershell.exe": [FAIL_REST]})

    # Standard output closed before the report, or a full disk: the report
    # did not get out, and the status says so (4, --strict or not), with
    # the reason on standard error.
    for args in (["--interface", "lo"], ["--strict", "--interface", "lo"], ["--json", "--interface", "lo"]):
        proc = subprocess.Popen(command(*args), env=quick.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        proc.stdout.close()
        err = proc.stderr.read().decode(errors="replace")
        check(f"closed stdout {' '.join(args)}: status {proc.wait(timeout=60)}, said on standard error",
              proc.returncode == 4 and "netrouse: 报告没有完整写出：" in err, err)
        with open("/dev/full", "wb") as full:
            run = subprocess.run(command(*args), env=quick.env(), stdout=full, stderr=subprocess.PIPE, timeout=60)
        check(f"/dev/full {' '.join(args)}: status {run.returncode}", run.returncode == 4
              and "设备上没有空间（ENOSPC）" in run.stderr.decode(errors="replace"), run.stderr)

    # A non-blocking pipe whose reader is slow gets the whole report.
    big = Tools({"powershell.exe": [
        {"match": INVENTORY, "stdout": json.dumps({
            "Section": "power", "SleepStates": {"Exit": 0, "Lines": ["    Standby (S3) %06d" % i for i in range(20000)]}})},
        FAIL_REST]})
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, fcntl.F_SETFL, fcntl.fcntl(write_end, fcntl.F_GETFL) | os.O_NONBLOCK)
    proc = subprocess.Popen(command("--json", "--interface", "lo"), env=big.env(), stdout=write_end,
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    time.sleep(1.5)
    data = b""
    while chunk := os.read(read_end, 65536):
        data += chunk
    os.close(read_end)
    proc.wait(timeout=60)
    big.close()
    try:
        doc = json.loads(data)
        whole = len(doc["windows"]["sleep_states"]) == 20000
    except ValueError:
        whole = False
    check(f"slow non-blocking pipe: {len(data)} bytes, status {proc.returncode}", whole and proc.returncode == 0)

    # Interrupted while a tool runs: the tool and what it started end too,
    # and the status tells which signal.
    for sig, want in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
        slow = Tools({"powershell.exe": [{"match": "", "stdout": "x", "sleep_ms": 30000,
                                          "grandchild_ms": 30000}]})
        proc = subprocess.Popen(command("--json"), env=slow.env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while len(slow.pids()) < 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        running = len(slow.pids())
        proc.send_signal(sig)
        status = proc.wait(timeout=10)
        deadline = time.monotonic() + 3
        while slow.pids() and time.monotonic() < deadline:
            time.sleep(0.05)
        left = slow.pids()
        for pid in left:
            os.kill(pid, signal.SIGKILL)
        slow.close()
        check(f"{signal.Signals(sig).name}: status {status}, {running} tool processes, {len(left)} left",
              status == want and running >= 2 and not left)
    quick.close()

suite.finish()
