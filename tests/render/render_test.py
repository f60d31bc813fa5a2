#!/usr/bin/env python3
"""netrouse-summary's HTML page in a real browser: Debian's Chromium,
headless, driven over the DevTools protocol on a pipe, in a network
namespace of its own (nothing it might fetch leaves the machine; the page
itself may load nothing). A sample fleet of twelve machines (the
scenarios' documents, given lab host names) is summarised and the page
loaded; checked:
- no console error and no Content-Security-Policy report (the page's
  policy must let its own script run and nothing else);
- one row per machine, the failing and warning cells coloured by the
  page's style;
- a click on a column header sorts the rows by it, a second click the
  other way (the script really runs);
then a screenshot of the page is written (kept beside the README as
fleet-summary.png).

Usage: render_test.py SUMMARY SCENARIO-JSON-DIR WORKDIR
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from suite import Suite, skip  # noqa: E402
from chromium import headless_chromium  # noqa: E402

summary, samples, work = (os.path.abspath(a) for a in sys.argv[1:4])
suite = Suite()
check = suite.check


chromium = shutil.which("chromium")
unshare = shutil.which("unshare")
if not chromium:
    print("FAIL: chromium not found (make test installs Debian's chromium)")
    sys.exit(1)
if os.geteuid() != 0 or not unshare or subprocess.run([unshare, "--net", "true"]).returncode != 0:
    skip("needs root for a network namespace of its own")
docs = sorted(n for n in os.listdir(samples) if n.endswith(".json")) if os.path.isdir(samples) else []
if not docs:
    skip("no scenario documents (the scenarios did not run)")

shutil.rmtree(work, ignore_errors=True)
fleet = os.path.join(work, "reports")
os.makedirs(fleet)
for i, name in enumerate(docs, 1):
    with open(os.path.join(samples, name), encoding="utf-8") as f:
        doc = json.load(f)
    doc["host"]["hostname"] = "lab-pc-%02d" % i
    # The scenarios are Windows machines; this build of their logic names
    # its own system.
    doc["host"]["os"] = "windows"
    with open(os.path.join(fleet, "lab-pc-%02d.json" % i), "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False)


def html_page(name, folder, what):
    """netrouse-summary's page of the reports in `folder`; the test cannot
    go on without it."""
    path = os.path.join(work, name)
    made = subprocess.run([summary, "--html", path, folder], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if made.returncode != 0:
        print("FAIL: netrouse-summary --html%s:" % what, made.returncode, made.stderr.decode(errors="replace"))
        sys.exit(1)
    return path


page = html_page("fleet.html", fleet, "")

# A fleet of machines with 30 cards each: every per-card check of the report
# on every card, some failing. A column per kind keeps the page as wide as
# the kinds, not the cards.
wide_fleet = os.path.join(work, "wide")
os.makedirs(wide_fleet)
with open(os.path.join(samples, docs[0]), encoding="utf-8") as f:
    base = json.load(f)
per_card = [("wake-{}-support", "fail", "critical"), ("wake-{}-ipv4", "warn", "warning"),
            ("wake-{}-gateway", "warn", "warning"), ("wake-{}-vlan", "manual", "manual"),
            ("wake-{}-shutdown-link", "manual", "manual"), ("wake-{}-modern-standby", "warn", "warning"),
            ("physical-{}", "warn", "warning"), ("powercfg-programmable-{}", "warn", "warning"),
            ("powercfg-armed-{}", "warn", "warning"), ("permanent-mac-{}", "warn", "warning"),
            ("device-wakeup-{}", "warn", "warning"), ("wol-persist-{}", "warn", "warning")]
for m in range(12):
    doc = dict(base, host=dict(base["host"], hostname="rack-%02d" % m))
    checks = [c for c in base["checks"] if not c["id"].startswith("wake-")]
    for n in range(30):
        card = f"以太网 {n}" if n % 2 else f"enp{n}s0"
        for form, status, severity in per_card:
            bad = (n + m) % 7 == 0
            checks.append({"id": form.format(card), "status": status if bad else "pass", "severity": severity,
                           "title": "t", "evidence": "e", "action": "在设备管理器中核对这块网卡的唤醒设置" if bad else ""})
    doc["checks"] = checks
    with open(os.path.join(wide_fleet, "rack-%02d.json" % m), "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False)
wide_page = html_page("wide.html", wide_fleet, " (30 cards)")


browser = headless_chromium(chromium, unshare, work)
try:
    target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    for domain in ("Page", "Runtime", "Log"):
        browser.call(domain + ".enable", session=session)
    browser.call("Emulation.setDeviceMetricsOverride",
                 {"width": 1400, "height": 900, "deviceScaleFactor": 1, "mobile": False}, session=session)
    browser.call("Page.navigate", {"url": "file://" + page}, session=session)
    browser.wait_event("Page.loadEventFired")

    def evaluate(expression):
        result = browser.call("Runtime.evaluate", {"expression": expression, "returnByValue": True}, session=session)
        if "exceptionDetails" in result:
            raise RuntimeError(result["exceptionDetails"])
        return result["result"].get("value")

    first_column = "Array.from(document.querySelectorAll('#fleet tbody tr')).map(r => r.cells[0].textContent)"
    loaded = evaluate(first_column)
    check("one row per machine", sorted(loaded) == ["lab-pc-%02d" % i for i in range(1, len(docs) + 1)], loaded)
    colours = evaluate("['td.fail', 'td.warn'].map(s => { const c = document.querySelector(s);"
                       " return c ? getComputedStyle(c).backgroundColor : ''; })")
    check("failing and warning cells coloured by the page's own style",
          colours == ["rgb(229, 57, 53)", "rgb(251, 192, 45)"], colours)
    evaluate("document.querySelector('#fleet th').click()")
    ascending = evaluate(first_column)
    evaluate("document.querySelector('#fleet th').click()")
    descending = evaluate(first_column)
    check("a click on the machine column sorts by it, a second click the other way",
          ascending == sorted(loaded) and descending == sorted(loaded, reverse=True), (ascending, descending))

    shot = browser.call("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True}, session=session)
    png = base64.b64decode(shot["data"])
    with open(os.path.join(work, "fleet-summary.png"), "wb") as f:
        f.write(png)
    check(f"a screenshot of the page ({len(png)} bytes, {os.path.join(work, 'fleet-summary.png')})",
          png.startswith(b"\x89PNG\r\n\x1a\n") and len(png) > 10000, len(png))

    # The 30-card fleet at 1400 px: every column on the screen, no
    # horizontal scrolling, the first action beside the machine.
    browser.call("Page.navigate", {"url": "file://" + wide_page}, session=session)
    browser.wait_event("Page.loadEventFired")
    widths = evaluate("[document.documentElement.scrollWidth, window.innerWidth,"
                      " document.querySelectorAll('#fleet thead th').length,"
                      " Math.round(document.querySelector('#fleet thead th:nth-child(2)').getBoundingClientRect().right)]")
    check(f"30 cards a machine at 1400 px: {widths[2]} columns, {widths[0]} px wide, the first action ending at "
          f"{widths[3]} px", widths[0] <= widths[1] == 1400 and widths[3] < 1400 and 3 < widths[2] < 30, widths)

    time.sleep(0.2)  # late console messages
    problems = [e["params"] for e in browser.events
                if e.get("method") == "Runtime.exceptionThrown"
                or (e.get("method") == "Log.entryAdded" and e["params"]["entry"]["level"] in ("error", "warning"))
                or (e.get("method") == "Runtime.consoleAPICalled" and e["params"]["type"] in ("error", "warning"))]
    check("no console error, no refused script or style", not problems, problems[:3])
finally:
    browser.close()

suite.finish()
