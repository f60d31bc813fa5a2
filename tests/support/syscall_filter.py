#!/usr/bin/env python3
"""Runs a program under the system-call filter a unit's SystemCallFilter=
lines make, as systemd makes it, where no systemd runs as PID 1 to start
the unit itself: the groups' members are systemd's own
(`systemd-analyze syscall-filter`), the filter libseccomp's (which systemd
uses too), refused calls fail with SystemCallErrorNumber=EPERM.

  syscall_filter.py FILTER... -- PROGRAM ARGS...

Each FILTER is one SystemCallFilter= value: the first names what is
allowed ("@system-service"), a later one prefixed with "~" what is taken
out of it ("~@privileged @resources"). The @default group is always
allowed (systemd.exec(5): "System calls that are always permitted"). The
caller sets no-new-privileges first (setpriv --no-new-privs), as
NoNewPrivileges=yes does, so that no capability is needed to load it.
"""
import ctypes
import ctypes.util
import errno
import os
import subprocess
import sys

SCMP_ACT_ALLOW = 0x7FFF0000


def scmp_act_errno(code):
    return 0x00050000 | (code & 0xFFFF)


def groups():
    """Every group systemd knows and its members as it lists them, read
    once (`systemd-analyze syscall-filter` with no group prints them all)."""
    out = subprocess.run(["systemd-analyze", "syscall-filter"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         check=True, text=True).stdout
    table, current = {}, None
    for line in out.splitlines():
        word = line.strip()
        if line.startswith("@"):
            current = table.setdefault(word, [])
        elif current is not None and word and not word.startswith("#"):
            current.append(word)
    return table


def members(group, table, seen=None):
    """The system calls of a group, its nested groups expanded."""
    seen = set() if seen is None else seen
    if group in seen:
        return set()
    seen.add(group)
    if group not in table:
        raise SystemExit("syscall_filter.py: systemd knows no group " + group)
    names = set()
    for word in table[group]:
        names |= members(word, table, seen) if word.startswith("@") else {word}
    return names


def allowed(filters):
    table = groups()
    allow = set()
    for i, value in enumerate(filters):
        deny = value.startswith("~")
        words = value.lstrip("~").split()
        names = set().union(*(members(w, table) if w.startswith("@") else {w} for w in words))
        if deny:
            if i == 0:
                raise SystemExit("syscall_filter.py: the first filter must allow, as the unit's does")
            allow -= names
        else:
            allow |= names
    return allow | members("@default", table)


def main():
    split = sys.argv.index("--")
    filters, program = sys.argv[1:split], sys.argv[split + 1:]
    names = allowed(filters)
    seccomp = ctypes.CDLL(ctypes.util.find_library("seccomp") or "libseccomp.so.2", use_errno=True)
    seccomp.seccomp_init.restype = ctypes.c_void_p
    seccomp.seccomp_init.argtypes = [ctypes.c_uint32]
    seccomp.seccomp_syscall_resolve_name.argtypes = [ctypes.c_char_p]
    seccomp.seccomp_rule_add.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int, ctypes.c_uint]
    seccomp.seccomp_load.argtypes = [ctypes.c_void_p]
    context = seccomp.seccomp_init(scmp_act_errno(errno.EPERM))
    if not context:
        raise SystemExit("syscall_filter.py: seccomp_init failed")
    for name in sorted(names):
        number = seccomp.seccomp_syscall_resolve_name(name.encode())
        if number < 0:
            continue  # not a call of this architecture (the groups list every one's)
        if seccomp.seccomp_rule_add(context, SCMP_ACT_ALLOW, number, 0) != 0:
            raise SystemExit("syscall_filter.py: cannot allow " + name)
    if seccomp.seccomp_load(context) != 0:
        raise SystemExit("syscall_filter.py: seccomp_load failed (no-new-privileges not set?)")
    os.execv(program[0], program)


if __name__ == "__main__":
    main()
