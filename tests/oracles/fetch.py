#!/usr/bin/env python3
"""Fetches the real programs whose decisions the Linux diagnosis predicts, as
Debian packages unpacked under BUILD-DIR/oracles/root: nothing is installed
system-wide and nothing is started. Run again, it reuses what it unpacked.

Usage: fetch.py BUILD-DIR      (prints the root; exits 77 when the packages
cannot be fetched here, 1 where CI is set)
"""
import os
import shutil
import subprocess
import sys

# The programs and the libraries they need that a base system lacks.
PACKAGES = ["netplan.io", "libnetplan0", "udev", "network-manager", "libnm0", "libndp0", "tlp", "ethtool",
            "ifupdown", "systemd", "libsystemd-shared", "cron"]


def main():
    base = os.path.join(os.path.abspath(sys.argv[1]), "oracles")
    root = os.path.join(base, "root")
    stamp = os.path.join(base, "fetched")
    if os.path.exists(stamp) and open(stamp).read().split() == PACKAGES:
        print(root)
        return 0
    debs = os.path.join(base, "debs")
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(debs)
    p = subprocess.run(["apt-get", "download", *PACKAGES], cwd=debs, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True)
    if p.returncode != 0:
        print("cannot fetch the packages: " + p.stderr.strip().splitlines()[-1] if p.stderr.strip() else "",
              file=sys.stderr)
        return 1 if os.environ.get("CI") else 77
    for deb in sorted(os.listdir(debs)):
        subprocess.run(["dpkg-deb", "-x", os.path.join(debs, deb), root], check=True)
    open(stamp, "w").write(" ".join(PACKAGES))
    print(root)
    return 0


sys.exit(main())
