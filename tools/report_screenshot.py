#!/usr/bin/env python3
"""The picture of a real report that the README shows: the text report of
one of the Windows scenarios (the Windows program, run under Wine by the
scenarios of `make test`), as a console window of 120 columns shows it,
rendered by headless Chromium into docs/report.png; the text it was made
from is kept beside it as docs/report.txt.

    python3 tools/report_screenshot.py            # after make test: make both anew
    python3 tools/report_screenshot.py --check    # make test: is the picture current?

The host name is the test machine's: it is replaced by a lab PC's name, in
the picture and in the check alike.
"""
import html
import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
SCENARIO = os.path.join(ROOT, "build", "windows", "scenario-json", "LaptopWithWakeDisabledFastStartupAndErP.txt")
TEXT = os.path.join(ROOT, "docs", "report.txt")
PICTURE = os.path.join(ROOT, "docs", "report.png")
HOST = "PC-ROOM3"


def normalized(text):
    return re.sub(r"^主机: .*? \| 系统: ", f"主机: {HOST} | 系统: ", text, count=1, flags=re.M)


def current():
    with open(SCENARIO, encoding="utf-8") as f:
        return normalized(f.read())


def check():
    sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
    from suite import skip
    if not os.path.exists(SCENARIO):
        skip("the Windows scenarios did not run (" + SCENARIO + ")")
    with open(TEXT, encoding="utf-8") as f:
        kept = f.read()
    if kept != current():
        print("FAIL: docs/report.png shows an older report than the scenario gives now; "
              "run python3 tools/report_screenshot.py after make test and commit docs/report.*")
        return 1
    print("ok: docs/report.png shows the report the scenario gives now")
    return 0


def make():
    sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
    from chromium import headless_chromium
    import base64
    text = current()
    page = ("<!DOCTYPE html><html><head><meta charset='utf-8'><style>"
            "body{margin:0;background:#0c0c0c}"
            "pre{margin:0;padding:12px 16px;width:120ch;color:#cccccc;white-space:pre-wrap;word-break:break-all;"
            "font:15px/1.35 'WenQuanYi Micro Hei Mono','Noto Sans Mono CJK SC',monospace}"
            "</style></head><body><pre>" + html.escape(text) + "</pre></body></html>")
    work = tempfile.mkdtemp(prefix="netrouse-shot-")
    try:
        path = os.path.join(work, "report.html")
        with open(path, "w", encoding="utf-8") as f:
            f.write(page)
        browser = headless_chromium(shutil.which("chromium"), shutil.which("unshare"), work, 1160, 900)
        try:
            target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            browser.call("Page.enable", session=session)
            browser.call("Emulation.setDeviceMetricsOverride",
                         {"width": 1160, "height": 900, "deviceScaleFactor": 1, "mobile": False}, session=session)
            browser.call("Page.navigate", {"url": "file://" + path}, session=session)
            browser.wait_event("Page.loadEventFired")
            shot = browser.call("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True},
                                session=session)
        finally:
            browser.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open(PICTURE, "wb") as f:
        f.write(base64.b64decode(shot["data"]))
    with open(TEXT, "w", encoding="utf-8") as f:
        f.write(text)
    print("wrote", PICTURE, "and", TEXT)
    return 0


if __name__ == "__main__":
    sys.exit(check() if sys.argv[1:] == ["--check"] else make())
