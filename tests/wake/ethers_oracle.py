#!/usr/bin/env python3
"""Differential test: netrouse-wake's reading of /etc/ethers against the C
library's own ether_hostton, on the same file. The library is run in a
user and mount namespace whose /etc is a tmpfs holding only
nsswitch.conf ("ethers: files") and the test's ethers file; nothing of the
machine's /etc is touched.

Usage: ethers_oracle.py ETHERS-PROBE
"""
import ctypes
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from suite import skip  # noqa: E402

# Lines that the two readers could disagree on: forms of a byte, where
# white space may stand, comments, names with odd characters, repeats.
LINES = [
    "8:0:20:1:2:3 short-bytes", "00:11:22:33:44:55\ttab # comment", " 0a:0b:0c:0d:0e:0f  leading-blank",
    "0x11:22:33:44:55:66 hex-prefix", "0X1:2:3:4:5:6 hex-prefix-upper", "+1:2:3:4:5:6 plus", "-1:2:3:4:5:6 minus",
    "-0:2:3:4:5:6 minus-zero", "1: 2:3:4:5:6 blank-after-colon", "1 :2:3:4:5:6 blank-before-colon",
    "1ff:2:3:4:5:6 too-big", "ff:ff:ff:ff:ff:100 last-too-big", "000000001:2:3:4:5:6 many-zeros",
    "0x:2:3:4:5:6 bare-prefix", "1:2:3:4:5:6x trailing-garbage", "1:2:3:4:5:0x6 last-prefixed",
    "aa:bb:cc:dd:ee:ff with,comma", "aa:bb:cc:dd:ee:ff hash#inside", "aa:bb:cc:dd:ee five-bytes",
    "aa-bb-cc-dd-ee-ff hyphens", "AA:BB:CC:DD:EE:FF upper", "aa:bb:cc:dd:ee:ff:11 seven-bytes",
    "1:2:3:4:5:6 repeated", "6:5:4:3:2:1 repeated", "1:2:3:4:5:6\tcarriage\r", "1:2:3:4:5:6 two names",
    "# 1:2:3:4:5:6 commented", "", "1:2:3:4:5:6", "99999999999999999999:2:3:4:5:6 overflow",
    "1:2:3:4:5:6 名字", "1:2:3:4:5:6\vvertical-tab",
]
NAMES = ["short-bytes", "tab", "comment", "leading-blank", "hex-prefix", "hex-prefix-upper", "plus", "minus",
         "minus-zero", "blank-after-colon", "blank-before-colon", "too-big", "last-too-big", "many-zeros",
         "bare-prefix", "trailing-garbage", "last-prefixed", "with,comma", "with", "hash#inside", "hash",
         "five-bytes", "hyphens", "upper", "seven-bytes", "repeated", "carriage", "carriage\r", "two", "names",
         "commented", "overflow", "名字", "vertical-tab", "missing"]


def oracle(path):
    """ether_hostton for each name, run where /etc holds only our file."""
    if os.environ.get("NETROUSE_ETHERS_INNER") == "1":
        subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/etc"], check=True)
        with open("/etc/nsswitch.conf", "w") as f:
            f.write("ethers: files\n")
        shutil.copy(path, "/etc/ethers")
        libc = ctypes.CDLL("libc.so.6")
        found = {}
        for name in NAMES:
            buf = ctypes.create_string_buffer(6)
            found[name] = buf.raw.hex(":") if libc.ether_hostton(name.encode(), buf) == 0 else None
        print(json.dumps(found))
        sys.exit(0)
    run = subprocess.run(["unshare", "-rm", sys.executable, __file__, sys.argv[1], path],
                         env=dict(os.environ, NETROUSE_ETHERS_INNER="1"), stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    if run.returncode != 0:
        return None, run.stderr.decode(errors="replace")
    return json.loads(run.stdout), ""


def main():
    if len(sys.argv) > 2:  # the inner run
        oracle(sys.argv[2])
    probe = os.path.abspath(sys.argv[1])
    if not shutil.which("unshare"):
        skip("unshare is not installed")
    tmp = tempfile.mkdtemp(prefix="netrouse-ethers-")
    try:
        path = os.path.join(tmp, "ethers")
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write("".join(line + "\n" for line in LINES))
        want, why = oracle(path)
        if want is None:
            skip("no user and mount namespace here: " + why.strip())
        got = json.loads(subprocess.run([probe, path] + NAMES, stdout=subprocess.PIPE, check=True).stdout)
        failures = [n for n in NAMES if got.get(n) != want.get(n)]
        for n in NAMES:
            print(("ok" if n not in failures else "FAIL") + f": {n!r}: C library {want.get(n)}, ours {got.get(n)}")
        print(f"{len(NAMES) - len(failures)} agree, {len(failures)} differ")
        return 1 if failures else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
