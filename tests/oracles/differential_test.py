#!/usr/bin/env python3
"""The Linux diagnosis against the real programs on the same files. Each
case is a small tree of configuration files and one interface; the real
program (fetched by fetch.py, never installed, never started as a service)
decides inside a sandbox of user, network and mount namespaces, and
netrouse_owners_probe predicts from the same tree; the two must agree.

Usage: differential_test.py BUILD-DIR [PROGRAM...]
  (exits 77 when namespaces or the packages are missing, 1 where CI is set)
"""
import sys

import cron_cases
import ethtool_cases
import ifupdown_cases
import link_cases
import netplan_cases
import nm_cases
import systemd_cases
import tlp_cases
import udev_rules_cases
from sandbox import Suite

PROGRAMS = {"cron": cron_cases, "ethtool": ethtool_cases, "link": link_cases, "udev-rules": udev_rules_cases, "netplan": netplan_cases,
            "networkmanager": nm_cases, "systemd": systemd_cases, "tlp": tlp_cases, "ifupdown": ifupdown_cases}

suite = Suite(sys.argv[1])
for name in sys.argv[2:] or PROGRAMS:
    PROGRAMS[name].run(suite)
sys.exit(suite.finish())
