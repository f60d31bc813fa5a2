#!/usr/bin/env python3
"""Checks what `make dist` leaves, as an administrator meets it: the zip
unpacks and both programs in it run under Wine with their file properties;
the .deb passes lintian, installs into a throwaway root with dpkg --root,
its programs and man pages work there, and it removes cleanly; the
checksums hold.

Usage: dist_test.py DIST-DIR VERSION WINE-RUNNER USAGE-FILE
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from suite import Suite, skip  # noqa: E402

dist, version, wine, usage_file = sys.argv[1:5]
here = os.path.dirname(os.path.abspath(__file__))
suite = Suite()
check = suite.check


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, **kw)


zip_path = os.path.join(dist, f"netrouse-{version}-windows-amd64.zip")
deb_path = os.path.join(dist, f"netrouse_{version}_amd64.deb")
usage = open(usage_file, "rb").read()
tmp = tempfile.mkdtemp(prefix="netrouse-dist-")
try:
    # Checksums.
    p = run(["sha256sum", "-c", "SHA256SUMS"], cwd=dist)
    check("SHA256SUMS holds for both", p.returncode == 0 and p.stdout.count(b": OK") == 2, p.stdout)

    # The zip.
    unpacked = os.path.join(tmp, "zip")
    with zipfile.ZipFile(zip_path) as z:
        names = sorted(z.namelist())
        z.extractall(unpacked)
    want = sorted(["netrouse.exe", "netrouse-listen.exe", "netrouse-wake.exe", "netrouse-summary.exe", "说明.txt",
                   "schema/netrouse-report.schema.json", "schema/netrouse-listen-line.schema.json",
                   "schema/netrouse-evidence.schema.json",
                   "contrib/Collect-NetrouseReports.ps1", "contrib/Detect-NetrouseWake.ps1"] +
                  (["LICENSE"] if os.path.exists(os.path.join(here, "..", "..", "LICENSE")) else []))
    check("zip holds the programs and 说明.txt", names == want, names)
    scripts = [open(os.path.join(unpacked, "contrib", n), "rb").read()
               for n in ("Collect-NetrouseReports.ps1", "Detect-NetrouseWake.ps1")]
    check("zip's scripts: ASCII with CRLF line ends only",
          all(s.isascii() and b"\r\n" in s and b"\n" not in s.replace(b"\r\n", b"") for s in scripts))
    readme = open(os.path.join(unpacked, "说明.txt"), "rb").read()
    text = readme.decode("utf-8-sig")
    check("说明.txt: CRLF line ends only", b"\r\n" in readme and b"\n" not in readme.replace(b"\r\n", b""))
    check("说明.txt: the interface name as Chinese Windows shows it, beside the English one",
          "--interface 以太网" in text and "“Ethernet”" in text and "完全一致" in text, text[:1500])
    check("说明.txt: version and the saving advice",
          f"Netrouse {version}" in text and 'cmd /c "netrouse.exe --json > report.json"' in text
          and "[Console]::OutputEncoding" in text and "netrouse-listen.exe" in text and "netrouse-wake.exe" in text
          and "netrouse-summary.exe" in text)
    for program, description in (("netrouse.exe", "Netrouse 远程开机诊断"),
                                 ("netrouse-listen.exe", "Netrouse 魔术包监听器"),
                                 ("netrouse-wake.exe", "Netrouse 远程唤醒"),
                                 ("netrouse-summary.exe", "Netrouse 机群汇总")):
        path = os.path.join(unpacked, program)
        objdump = run(["x86_64-w64-mingw32-objdump", "-h", "-t", path]).stdout.decode(errors="replace")
        check(f"{program}: stripped", ".debug" not in objdump and "[  0](sec" not in objdump)
        info = json.loads(run([sys.executable, os.path.join(here, "peinfo.py"), path]).stdout)
        s = info["strings"]
        check(f"{program}: file properties",
              s.get("ProductVersion") == version and s.get("FileVersion") == version
              and info["file_version"] == version + ".0" and s.get("FileDescription") == description
              and s.get("ProductName") == "Netrouse" and "Copyright" in s.get("LegalCopyright", "")
              and s.get("OriginalFilename") == program, info)
        m = info["manifest"]
        check(f"{program}: manifest asInvoker, Windows 10/11",
              'level="asInvoker"' in m and "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" in m, m)
        p = run([wine, path, "--help"], stdin=subprocess.DEVNULL)
        check(f"{program} --help under Wine: status 0", p.returncode == 0 and p.stdout == b"", p)
        if program == "netrouse.exe":
            check("netrouse.exe --help prints the usage", p.stderr == usage, p.stderr[:200])
    p = run([wine, os.path.join(unpacked, "netrouse.exe"), "--json", "--interface", "lo"], stdin=subprocess.DEVNULL)
    try:
        doc = json.loads(p.stdout)
        ok = p.returncode == 0 and doc["host"]["os"] == "windows" and doc["checks"]
    except (ValueError, KeyError) as e:
        ok, doc = False, e
    check("netrouse.exe from the zip writes a JSON diagnosis", ok, (p.returncode, p.stderr[-500:]))

    # The Debian package.
    fields = run(["dpkg-deb", "-f", deb_path, "Package", "Version", "Architecture", "Depends", "Description"])
    f = fields.stdout.decode()
    check(".deb control fields", f"Version: {version}" in f and "Architecture: amd64" in f
          and "Depends: libc6" in f and "Package: netrouse" in f, f)
    if shutil.which("lintian"):
        p = run(["lintian", "--fail-on", "error", deb_path])
        check(".deb passes lintian without errors", p.returncode == 0, p.stdout.decode() + p.stderr.decode())
    else:
        print("SKIP: lintian is not installed")
        check("lintian present (CI is set, so the skip fails)", not os.environ.get("CI"))
    root = os.path.join(tmp, "root")
    for d in ("etc", "var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"):
        os.makedirs(os.path.join(root, d))
    for f_ in ("var/lib/dpkg/status", "var/lib/dpkg/available"):
        open(os.path.join(root, f_), "w").close()
    # The throwaway root has no libc package: only the dependency is forced.
    # Its maintainer scripts run outside a chroot (the root has no shell)
    # and change only $DPKG_ROOT, which dpkg sets: the host is untouched.
    host_passwd = open("/etc/passwd").read()
    dpkg = ["dpkg", "--root=" + root, "--force-not-root", "--force-script-chrootless"]
    p = run(dpkg + ["--force-depends", "-i", deb_path])
    check("dpkg --root installs it", p.returncode == 0, p.stderr)
    passwd = open(os.path.join(root, "etc/passwd")).read() if os.path.exists(os.path.join(root, "etc/passwd")) else ""
    service = [line.split(":") for line in passwd.splitlines() if line.startswith("netrouse-relay:")]
    state = os.path.join(root, "var/lib/netrouse-relay")
    st = os.stat(state) if os.path.isdir(state) else None
    check("postinst: the relay's own user (no login) and its state folder, 0700 and its alone",
          len(service) == 1 and service[0][6] == "/usr/sbin/nologin" and st is not None
          and st.st_mode & 0o777 == 0o700 and str(st.st_uid) == service[0][2] and st.st_uid != 0, (passwd, st))
    check("postinst changed the host's users not at all", open("/etc/passwd").read() == host_passwd)
    installed = os.path.join(root, "usr/bin/netrouse")
    for path in ("usr/bin/netrouse", "usr/bin/netrouse-listen", "usr/bin/netrouse-wake", "usr/bin/netrouse-summary",
                 "usr/share/man/man1/netrouse-summary.1.gz",
                 "usr/share/man/man1/netrouse.1.gz", "usr/share/man/man1/netrouse-listen.1.gz",
                 "usr/share/man/man1/netrouse-wake.1.gz", "usr/share/doc/netrouse/README.md",
                 "usr/share/doc/netrouse/docs/linux.md", "usr/share/doc/netrouse/docs/report.png",
                 "usr/share/netrouse/schema/netrouse-report.schema.json",
                 "usr/share/netrouse/schema/netrouse-listen-line.schema.json",
                 "usr/share/netrouse/schema/netrouse-evidence.schema.json",
                 "usr/share/doc/netrouse/examples/ansible/netrouse.yml",
                 "usr/share/doc/netrouse/examples/ansible/linux.yml",
                 "usr/share/doc/netrouse/examples/ansible/windows.yml",
                 "usr/share/doc/netrouse/examples/ansible/netrouse-vars.yml",
                 "usr/share/doc/netrouse/copyright", "usr/share/doc/netrouse/changelog.gz",
                 "usr/bin/netrouse-relay", "usr/share/man/man1/netrouse-relay.1.gz",
                 "usr/lib/systemd/system/netrouse-relay.service", "usr/lib/sysusers.d/netrouse-relay.conf",
                 "usr/lib/tmpfiles.d/netrouse-relay.conf", "usr/share/doc/netrouse/examples/relay.conf",
                 "usr/share/doc/netrouse/docs/relay.md",
                 "usr/share/netrouse/schema/netrouse-relay-answer.schema.json"):
        check(f"installed /{path}", os.path.exists(os.path.join(root, path)))
    p = run([installed, "--help"])
    check("installed netrouse --help prints the usage", p.returncode == 0 and p.stderr == usage, p.stderr[:200])
    p = run([os.path.join(root, "usr/bin/netrouse-listen"), "--help"])
    check("installed netrouse-listen --help", p.returncode == 0 and "netrouse-listen".encode() in p.stderr, p)
    p = run([os.path.join(root, "usr/bin/netrouse-wake"), "--help"])
    check("installed netrouse-wake --help", p.returncode == 0 and p.stdout == b"" and b"netrouse-wake" in p.stderr, p)
    p = run([os.path.join(root, "usr/bin/netrouse-summary"), "--help"])
    check("installed netrouse-summary --help", p.returncode == 0 and p.stdout == b"" and b"netrouse-summary" in p.stderr,
          p)
    # The unit as systemd reads it, and how exposed it is. The root gets the
    # host's targets and kill(1), which the unit names.
    if shutil.which("systemd-analyze"):
        units = os.path.join(root, "usr/lib/systemd/system")
        for name in os.listdir("/usr/lib/systemd/system"):
            if name.endswith(".target"):
                shutil.copy("/usr/lib/systemd/system/" + name, units, follow_symlinks=True)
        os.symlink("usr/bin", os.path.join(root, "bin"))
        shutil.copy(shutil.which("kill"), os.path.join(root, "usr/bin/kill"))
        p = run(["systemd-analyze", "verify", "--man=no", "--root=" + root, "netrouse-relay.service"])
        check("systemd-analyze verify: the relay's unit, without a complaint", p.returncode == 0 and p.stderr == b"",
              p.stderr.decode(errors="replace"))
        p = run(["systemd-analyze", "security", "--offline=true", "--root=" + root, "netrouse-relay.service"])
        line = [l for l in p.stdout.decode(errors="replace").splitlines() if "Overall exposure level" in l]
        exposure = float(line[0].split(":")[1].split()[0]) if line else 99.0
        print("systemd-analyze security netrouse-relay.service: exposure %.1f" % exposure, flush=True)
        check("the relay's unit: exposure at most 2.0 (systemd-analyze security: OK)", exposure <= 2.0, line)
    else:
        check("systemd-analyze present (CI is set, so the skip fails)", not os.environ.get("CI"))
    p = run([os.path.join(root, "usr/bin/netrouse-relay"), "--help"])
    check("installed netrouse-relay --help", p.returncode == 0 and p.stdout == b"" and b"netrouse-relay" in p.stderr, p)
    for page in ("netrouse", "netrouse-listen", "netrouse-wake", "netrouse-summary", "netrouse-relay"):
        env = dict(os.environ, LC_ALL="zh_CN.UTF-8", MANWIDTH="80")
        p = run(["man", "--warnings", "-E", "UTF-8", "-l", os.path.join(root, f"usr/share/man/man1/{page}.1.gz")],
                env=env)
        check(f"man -l {page}.1: renders without warnings",
              p.returncode == 0 and p.stderr == b"" and b"--json" in p.stdout.replace("\u2010".encode(), b"-"),
              p.stderr.decode(errors="replace"))
        # Each page leads to the other four programs.
        shown = p.stdout.decode(errors="replace").replace("\u2010", "-")
        see_also = shown[shown.find("另见"):]
        others = [o for o in ("netrouse(1)", "netrouse-listen(1)", "netrouse-wake(1)", "netrouse-summary(1)",
                              "netrouse-relay(1)") if o != page + "(1)"]
        check(f"man -l {page}.1: SEE ALSO names the other four", all(o in see_also for o in others), see_also[:300])
        # Commands and code never hyphenate or break, whatever the width.
        for width in ("60", "80", "120"):
            env = dict(os.environ, LC_ALL="zh_CN.UTF-8", MANWIDTH=width)
            p = run(["man", "-E", "UTF-8", "-l", os.path.join(root, f"usr/share/man/man1/{page}.1.gz")], env=env)
            text = p.stdout.decode(errors="replace")
            hyphenated = [line for line in text.split("\n") if line.rstrip().endswith(("\u2010", "-"))]
            check(f"man -l {page}.1 at {width} columns: nothing hyphenated", not hyphenated, hyphenated)
            # The relay is Linux's alone: its page has no Windows saving advice.
            codes = ("[Console]::OutputEncoding = [Text.Encoding]::UTF8", 'cmd /c "netrouse') \
                if page != "netrouse-relay" else ("sudo netrouse-relay token add phone --targets nas",)
            whole = [code for code in codes if code not in text]
            check(f"man -l {page}.1 at {width} columns: code lines whole", not whole, whole)
    with open(os.path.join(state, "tokens"), "w") as f:
        f.write("phone sha256:" + "0" * 64 + " *\n")
    p = run(dpkg + ["-r", "netrouse"])
    check("dpkg --root removes it, and keeps the relay's tokens", p.returncode == 0 and not os.path.exists(installed)
          and not os.path.exists(os.path.join(root, "usr/share/man/man1/netrouse.1.gz"))
          and os.path.exists(os.path.join(state, "tokens")), p.stderr)
    p = run(dpkg + ["--purge", "netrouse"])
    check("dpkg --root --purge takes the relay's state with it", p.returncode == 0 and not os.path.exists(state),
          p.stderr)
finally:
    shutil.rmtree(tmp, ignore_errors=True)

suite.finish()
