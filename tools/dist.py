#!/usr/bin/env python3
"""Makes what an administrator downloads, in OUT-DIR:
netrouse-<version>-windows-amd64.zip (the Windows programs, 说明.txt with
CRLF line ends), netrouse_<version>_amd64.deb (CPack in the host tree) and
SHA256SUMS. The version is the one CMake holds.

Usage: dist.py HOST-DIR WINDOWS-DIR OUT-DIR
"""
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.dirname(here)
host, windows, out = (os.path.abspath(p) for p in sys.argv[1:4])


def cmake_version(build):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"CMAKE_PROJECT_VERSION:STATIC=(.*)", line.strip())
            if m:
                return m.group(1)
    raise SystemExit(f"no project version in {build}/CMakeCache.txt")


version = cmake_version(host)
if cmake_version(windows) != version:
    raise SystemExit("the host and Windows trees were configured with different versions")
os.makedirs(out, exist_ok=True)

# The Windows zip: fixed times and order, so the same programs give the
# same archive.
zip_name = f"netrouse-{version}-windows-amd64.zip"
stamp = time.gmtime(int(os.environ.get("SOURCE_DATE_EPOCH", "1798761600")))[:6]
readme = open(os.path.join(source, "packaging", "windows", "说明.txt"), encoding="utf-8").read()
readme = readme.replace("@VERSION@", version).replace("\r\n", "\n").replace("\n", "\r\n")
with zipfile.ZipFile(os.path.join(out, zip_name), "w", zipfile.ZIP_DEFLATED) as z:
    for program in ("netrouse.exe", "netrouse-listen.exe", "netrouse-wake.exe", "netrouse-summary.exe"):
        info = zipfile.ZipInfo(program, stamp)
        info.external_attr = 0o755 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(windows, program), "rb") as f:
            z.writestr(info, f.read())
    # A byte-order mark: Notepad before Windows 10 1903 reads UTF-8 only so.
    info = zipfile.ZipInfo("说明.txt", stamp)
    info.external_attr = 0o644 << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(info, b"\xef\xbb\xbf" + readme.encode("utf-8"))
    # The JSON Schemas of the documents, for the scripts that read them.
    for schema in ("netrouse-report.schema.json", "netrouse-listen-line.schema.json", "netrouse-evidence.schema.json"):
        info = zipfile.ZipInfo("schema/" + schema, stamp)
        info.external_attr = 0o644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(source, "schema", schema), "rb") as f:
            z.writestr(info, f.read())
    # The scripts for many machines (ASCII, so Windows PowerShell 5.1 reads
    # them right without a byte-order mark), with Windows line ends.
    for script in ("Collect-NetrouseReports.ps1", "Detect-NetrouseWake.ps1"):
        info = zipfile.ZipInfo("contrib/" + script, stamp)
        info.external_attr = 0o644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(source, "contrib", "windows", script), "rb") as f:
            z.writestr(info, f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"))
    if os.path.exists(os.path.join(source, "LICENSE")):
        z.write(os.path.join(source, "LICENSE"), "LICENSE")

# The Debian package, made by CPack from the host tree's install rules.
work = tempfile.mkdtemp(prefix="netrouse-cpack-")
try:
    subprocess.run(["cpack", "-G", "DEB", "-B", work], cwd=host, check=True, stdout=subprocess.DEVNULL)
    debs = glob.glob(os.path.join(work, "*.deb"))
    if len(debs) != 1:
        raise SystemExit(f"CPack made {debs}")
    deb_name = f"netrouse_{version}_amd64.deb"
    shutil.move(debs[0], os.path.join(out, deb_name))
finally:
    shutil.rmtree(work, ignore_errors=True)

with open(os.path.join(out, "SHA256SUMS"), "w") as sums:
    for name in (zip_name, deb_name):
        digest = hashlib.sha256(open(os.path.join(out, name), "rb").read()).hexdigest()
        sums.write(f"{digest}  {name}\n")
for name in (zip_name, deb_name, "SHA256SUMS"):
    print(os.path.join(out, name))
