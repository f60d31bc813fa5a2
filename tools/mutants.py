#!/usr/bin/env python3
"""Mutation check of the core promises: applies each one-line mutation of
the list below to the sources, rebuilds a host tree of its own
(build/mutants), runs its test suites, and puts the source back. A mutation
the suites do not notice "survived": a promise no test guards. Every one
on the list must be killed. It works on a copy of the sources
(build/mutants/src), so the tree itself is never touched. Takes long (a
build and a test run each), so it is not part of make test; run it
(make mutants) before closing work that touches these promises.

Usage: mutants.py [NAME-SUBSTRING]
"""
import os
import shutil
import subprocess
import sys

TREE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.join(TREE, "build", "mutants", "src")
BUILD = os.path.join(TREE, "build", "mutants", "build")

# (name, file, original text, mutated text): each original must occur once.
MUTATIONS = [
    ("send without --send-wol", "app/run.cpp",
     "  if (request.send) {", "  if (true) {"),
    ("time limit 5 s", "collect/windows/tool_runner.h",
     "kCommandTimeLimit{4000}", "kCommandTimeLimit{5000}"),
    ("time limit kills the child alone", "sys/process_posix.cpp",
     "    if (!exited && !killed && now >= deadline) {\n      kill(-pid, SIGKILL);",
     "    if (!exited && !killed && now >= deadline) {\n      kill(pid, SIGKILL);"),
    ("drain bound kills the child alone", "sys/process_posix.cpp",
     "      if (groupKilled) break;  // the pipes are held beyond our reach\n      kill(-pid, SIGKILL);",
     "      if (groupKilled) break;  // the pipes are held beyond our reach\n      kill(pid, SIGKILL);"),
    ("interrupt leaves the tool running", "sys/process_posix.cpp",
     "  if (group > 0) kill(-group, SIGKILL);", "  (void)group;"),
    ("apostrophes not doubled", "util/powershell_quote.cpp",
     "if (c.valid && (c.code == U'\\'' || (c.code >= 0x2018 && c.code <= 0x201B))) out.append(bytes);",
     "if (c.valid && (c.code >= 0x2018 && c.code <= 0x201B)) out.append(bytes);"),
    ("typographic quotes not doubled", "util/powershell_quote.cpp",
     "if (c.valid && (c.code == U'\\'' || (c.code >= 0x2018 && c.code <= 0x201B))) out.append(bytes);",
     "if (c.valid && c.code == U'\\'') out.append(bytes);"),
    ("wildcards not escaped", "util/powershell_quote.cpp",
     "if (c == '[' || c == ']' || c == '*' || c == '?' || c == '`') escaped += '`';", ""),
    ("tally misses failures", "render/text_report.cpp",
     "    fail += c.status == CheckStatus::Fail;", "    fail += 0;"),
    ("strict ignores failures", "app/run.cpp",
     "if (c.status == CheckStatus::Fail) return 1;", "if (c.status == CheckStatus::Warn) return 1;"),
    ("system checks before the interface checks", "checks/local_checks.cpp",
     "  for (const InterfaceReport* ifc : active) addInterfaceChecks(r, *ifc);\n  systemChecks(r);",
     "  systemChecks(r);\n  for (const InterfaceReport* ifc : active) addInterfaceChecks(r, *ifc);"),
    ("payload of 15 copies", "util/magic_packet.cpp",
     "for (int i = 0; i < 16; ++i)", "for (int i = 0; i < 15; ++i)"),
    ("invalid port sent anyway", "send/sender.cpp",
     "if (request.port < 1 || request.port > 65535) {", "if (request.port < 1) {"),
    ("MTU -1 left out", "render/json_writer.cpp", "if (i.mtu != 0) number(", "if (i.mtu > 0) number("),
    ("a JSON key renamed", "render/json_writer.cpp",
     "\"wake_on_magic_packet\"", "\"wake_on_magicpacket\""),
    ("mac and mac_source swapped", "render/json_writer.cpp",
     "  optText(w, \"mac\", t.mac);\n  optText(w, \"mac_source\", t.macSource);",
     "  optText(w, \"mac\", t.macSource);\n  optText(w, \"mac_source\", t.mac);"),
    ("a critical check made a warning", "checks/local_checks.cpp",
     "                        .status = CheckStatus::Fail,\n                        .severity = CheckSeverity::Critical,\n                        .title = n + \" 支持 WoL 但当前未启用\",",
     "                        .status = CheckStatus::Fail,\n                        .severity = CheckSeverity::Warning,\n                        .title = n + \" 支持 WoL 但当前未启用\","),
    ("failed VLAN query with output ignored", "collect/windows/vlan.cpp",
     "  if (adapter.answered()) {", "  if (!adapter.failed()) {"),
    ("failed powercfg list with output ignored", "collect/windows/wake.cpp",
     "  if (armed.answered()) {", "  if (!armed.failed()) {"),
    ("a host prefix misses its own address", "util/address.cpp",
     "if (bits > static_cast<int>(8 * ip->size())) return false;",
     "if (bits >= static_cast<int>(8 * ip->size())) return false;"),
    ("output kept without bound", "sys/process_posix.cpp",
     "sink.append(buffer, std::min(static_cast<std::size_t>(got), kOutputLimit - sink.size()));",
     "sink.append(buffer, static_cast<std::size_t>(got));"),
    ("byte-order mark kept", "collect/windows/tool_runner.cpp",
     "  if (text.compare(0, 3, \"\\xEF\\xBB\\xBF\") == 0) text.erase(0, 3);", ""),
    ("device lines matched by substring", "util/text.cpp",
     "    const std::string_view trimmed = trimSpace(line);\n    for (const auto& k : keys) {\n"
     "      if (!k.empty() && equalFold(trimmed, k))",
     "    const std::string_view trimmed = trimSpace(line);\n    for (const auto& k : keys) {\n"
     "      if (!k.empty() && toLower(trimmed).find(toLower(k)) != std::string::npos)"),
    ("negated value read as enabled", "collect/windows/tool_text.cpp",
     "    if (before < 3 || t.compare(before - 3, 3, \"not\") != 0) return true;", "    return true;"),
    ("all-zero neighbour MAC taken", "util/address.cpp",
     "  return !zero && (mac[0] & 1) == 0;", "  return (void)zero, (mac[0] & 1) == 0;"),
    ("VLAN 0 taken as a VLAN", "collect/windows/vlan.cpp",
     "      if (*id == 0) return untagged(\"MSFT_NetAdapter.VlanID\");\n", ""),
    # Linux: who sets WoL at the next boot.
    ("TLP's default taken as N", "collect/linux/tlp.cpp",
     "  t.wolDisable = \"Y\";", "  t.wolDisable = \"N\";"),
    ("every matching .link file applies", "collect/linux/link_files.cpp",
     "    if (!winner.empty()) {", "    if (false) {"),
    ("NetworkManager's default read as magic", "collect/linux/network_manager.cpp",
     "  if (flags == kNMDefault) return NMWake::Default;", "  if (flags == kNMDefault) return NMWake::On;"),
    ("disagreeing profiles: the first wins", "collect/linux/next_boot.cpp",
     "        v.wake = agree ? owners[*first].effect : BootWake::Unknown;",
     "        v.wake = (agree || true) ? owners[*first].effect : BootWake::Unknown;"),
    ("TLP left out", "collect/linux/next_boot.cpp",
     "  // TLP applies its settings last.\n  tlpOwners(c.tlp, link, owners);\n",
     "  // TLP applies its settings last.\n"),
    ("unreadable profile skipped", "collect/linux/network_manager.cpp",
     "      owners.push_back(unknownOwner(\"networkmanager\", f.path, f.error));\n      continue;",
     "      continue;"),
]


def run(args, **kw):
    return subprocess.run(args, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)


def build_and_test():
    if run(["cmake", "--build", BUILD, "-j", str(os.cpu_count() or 2)]).returncode != 0:
        return "does not compile"
    tests = subprocess.run(["ctest", "-j", "2", "--timeout", "300"], cwd=BUILD,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return None if tests.returncode == 0 else "tests fail"


def copy_sources():
    """The working tree's files, as they are now, into ROOT."""
    listed = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=TREE,
                            stdout=subprocess.PIPE, check=True).stdout.decode().split("\0")
    for name in filter(None, listed):
        source, target = os.path.join(TREE, name), os.path.join(ROOT, name)
        if not os.path.isfile(source):
            continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        # A fresh time on every copied file: with the source's own time, an
        # object built from a mutation of an interrupted run could look
        # newer than the restored file and never be rebuilt.
        if not os.path.exists(target) or open(source, "rb").read() != open(target, "rb").read():
            shutil.copy(source, target)
    modules = os.path.join(ROOT, "tests", "pscheck", "node_modules")
    if not os.path.exists(modules):
        os.symlink(os.path.join(TREE, "tests", "pscheck", "node_modules"), modules)


def main():
    only = sys.argv[1] if len(sys.argv) > 1 else ""
    copy_sources()
    run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=RelWithDebInfo"], check=True)
    if build_and_test():
        print("the unmutated tree does not pass its tests; nothing to measure")
        return 1
    survived = []
    for name, path, original, mutated in MUTATIONS:
        if only not in name:
            continue
        full = os.path.join(ROOT, path)
        source = open(full, encoding="utf-8").read()
        if source.count(original) != 1:
            print(f"STALE  {name}: the original text is not in {path} exactly once")
            survived.append(name)
            continue
        try:
            with open(full, "w", encoding="utf-8") as f:
                f.write(source.replace(original, mutated))
            why = build_and_test()
        finally:
            with open(full, "w", encoding="utf-8") as f:
                f.write(source)
        print(("killed   " if why else "SURVIVED ") + name + (f" ({why})" if why else ""), flush=True)
        if not why:
            survived.append(name)
    build_and_test()  # leave the tree built from the real sources
    print(f"{len(survived)} survived")
    return 1 if survived else 0


if __name__ == "__main__":
    sys.exit(main())
