#!/usr/bin/env python3
"""netrouse-relay as an administrator sets it up, in four network
namespaces: a client on another subnet, a router that forwards unicast
but no directed broadcast, the relay on the target's segment, and the
target, a stand-in machine that takes its address only after its magic
packet came. A capture on the target's card is the ground truth of what
reached the segment. The client is netrouse-wake --via (this build's:
under Wine for the Windows build) and curl; the relay is the Linux
build's. No traffic leaves the namespaces.

Usage: relay_test.py WAKE RELAY PLATFORM [EMULATOR]
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
from segment_capture import SegmentCapture  # noqa: E402
from suite import Namespaces, Suite, skip, stop_wine  # noqa: E402
from chromium import headless_chromium  # noqa: E402
sys.path.insert(0, os.path.join(here, "..", "schema"))
from validate import relay_answer_problems  # noqa: E402

wake, relay, platform = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
emulator = sys.argv[4:]
windows = platform == "windows"
suite = Suite()
check = suite.check
NAS_MAC, PC_MAC = "02:00:00:00:00:20", "02:00:00:00:00:21"
MAGIC = "ff" * 6 + NAS_MAC.replace(":", "") * 16
RELAY_URL = "https://192.0.2.5:8443"
SERVICE_UID = 65534  # the relay's own user stands in as nobody

if os.geteuid() != 0 or not shutil.which("ip"):
    skip("the relay tests need root and iproute2")
if not shutil.which("setpriv"):
    skip("the relay tests need setpriv (util-linux)")
if not shutil.which("curl"):
    skip("the relay tests need curl")

tag = f"nrrelay-{os.getpid()}"
C, R, Y, T = tag + "-c", tag + "-r", tag + "-y", tag + "-t"
ip_path = shutil.which("ip")


def ns(n):
    return [ip_path, "netns", "exec", n]


def ip(*args):
    subprocess.run([ip_path] + list(args), check=True)


def sh(n, *args, **kw):
    return subprocess.run(ns(n) + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, **kw)


def Capture():
    """What reaches the target's card while the block runs."""
    return SegmentCapture(ns(T), MAGIC)


def client(args, env=None, timeout=120):
    """netrouse-wake in the client's namespace."""
    e = dict(os.environ)
    e.update(env or {})
    p = subprocess.run(ns(C) + emulator + [wake] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=timeout, env=e)
    return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")


answers = []  # every JSON body the relay gave curl, each checked against its schema


def curl(args):
    p = sh(C, "curl", "-sS", "-k", "--max-time", "60", "-w", "\n%{http_code}", *args)
    out = p.stdout.decode(errors="replace")
    body, _, code = out.rpartition("\n")
    if body.startswith("{"):
        answers.append(json.loads(body))
    return int(code or 0), body, p.returncode


def audit_lines(path):
    with open(path, errors="replace") as f:
        return [line for line in f if " client=" in line]


def standin():
    p = subprocess.Popen(ns(T) + [sys.executable, os.path.join(here, "..", "wake", "standin_machine.py"), "t0",
                                  NAS_MAC, "192.0.2.20/24", "1"], stdout=subprocess.PIPE)
    p.stdout.readline()
    return p


def asleep():
    """The target back asleep: no address, and the relay's neighbour entry gone."""
    sh(T, ip_path, "addr", "flush", "dev", "t0")
    sh(Y, ip_path, "neigh", "flush", "dev", "y0")


def page_test(token, pin):
    chromium = shutil.which("chromium")
    if not chromium:
        check("chromium present for the page's test (CI is set, so the skip fails)", not os.environ.get("CI"))
        return
    browser = headless_chromium(chromium, None, work, 420, 800, enter=ns(C),
                                options=["--ignore-certificate-errors-spki-list=" + pin[len("sha256//"):]])
    machine = None
    try:
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Network"):
            browser.call(domain + ".enable", session=session)

        def evaluate(expression):
            result = browser.call("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                                  session=session)
            if "exceptionDetails" in result:
                raise RuntimeError(result["exceptionDetails"])
            return result["result"].get("value")

        def until(expression, timeout=30):
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                value = evaluate(expression)
                if value:
                    return value
                time.sleep(0.1)
            return evaluate(expression)

        browser.call("Page.navigate", {"url": RELAY_URL + "/"}, session=session)
        browser.wait_event("Page.loadEventFired")
        asked = until("!document.getElementById('login').hidden && document.activeElement.id === 'token'")
        check("the page: no token yet, so it asks for one", asked, evaluate("document.body.innerText"))
        browser.call("Input.insertText", {"text": token}, session=session)
        for kind in ("keyDown", "keyUp"):
            browser.call("Input.dispatchKeyEvent", {"type": kind, "key": "Enter", "code": "Enter",
                                                    "windowsVirtualKeyCode": 13, "text": "\r"}, session=session)
        cards = "Array.from(document.querySelectorAll('#targets li')).map(li => [li.dataset.target," \
                " li.querySelector('.state').textContent])"
        listed = until(cards + ".length && " + cards)
        check("the page: the token's targets only, with their state", listed == [["nas", "没有应答（睡眠或关机）"]],
              listed)
        browser.call("Page.reload", {}, session=session)
        browser.wait_event("Page.loadEventFired")
        again = until(cards + ".length && " + cards)
        check("the page: the token is typed once (kept in this browser)", again == listed
              and evaluate("document.getElementById('login').hidden"), again)

        asleep()
        machine = standin()
        time.sleep(2.1)  # the target's interval
        with Capture() as c:
            evaluate("document.querySelector('#targets li[data-target=nas] button.wake').click()")
            state = "document.querySelector('#targets li[data-target=nas] .state').textContent"
            waiting = until("(t => t.includes('已等待 1 秒') && t)(" + state + ")", 10)
            done = until("(t => t.startsWith('已开机') && t)(" + state + ")", 60)
        check("the page: Wake shows the seconds waited while the wake runs", bool(waiting), waiting)
        seconds = done.split("距第一个包 ")[-1].split(" 秒")[0] if done else ""
        check("the page: then woke, what saw it and the time from the first packet",
              bool(done) and done.startswith("已开机：") and 1.0 <= float(seconds or 0) <= 10.0, done)
        check("the page's click: the relay's packets reached the segment", len(c.magic()) == 3, c.frames)
        requests = [e["params"]["request"]["url"] for e in browser.events
                    if e.get("method") == "Network.requestWillBeSent"]
        check("the page asks nothing but the relay", requests and all(u.startswith(RELAY_URL + "/") for u in requests),
              requests)
    finally:
        browser.close()
        if machine:
            machine.kill()
            machine.wait()
        asleep()


UNIT = os.path.join(here, "..", "..", "packaging", "linux", "netrouse-relay.service")
FILTER = os.path.join(here, "..", "support", "syscall_filter.py")


def unit_filter():
    """The command that puts what follows under the unit's SystemCallFilter=
    lines, after checking that the filter has teeth: chown(2), which root
    may call anywhere else, fails under it (@privileged holds @chown)."""
    if os.environ.get("NETROUSE_RELAY_NO_UNIT_FILTER"):
        print("note: the relay runs without the unit's filter here:", os.environ["NETROUSE_RELAY_NO_UNIT_FILTER"])
        return []
    if not shutil.which("systemd-analyze"):
        check("systemd-analyze present for the unit's filter (CI is set, so the skip fails)", not os.environ.get("CI"))
        return []
    with open(UNIT) as f:
        lines = [line.strip() for line in f]
    filters = [line.split("=", 1)[1] for line in lines if line.startswith("SystemCallFilter=")]
    command = [sys.executable, FILTER] + filters + ["--"]
    probe = os.path.join(work, "chown-probe")
    open(probe, "w").close()
    p = subprocess.run(command + [shutil.which("chown"), "0:0", probe], stderr=subprocess.PIPE)
    check("the unit's filter (%s) refuses chown(2) with EPERM, as systemd would" % " / ".join(filters),
          filters and "SystemCallErrorNumber=EPERM" in lines and p.returncode != 0
          and b"Operation not permitted" in p.stderr, (filters, p.returncode, p.stderr))
    return command


work = tempfile.mkdtemp(prefix="netrouse-relay-test-")
nets = Namespaces(C, R, Y, T)
relay_proc = None
try:
    # The client's subnet and the segment, joined by the router; the
    # segment is a bridge in the router's namespace.
    ip("-n", C, "link", "add", "c0", "type", "veth", "peer", "name", "r-c", "netns", R)
    ip("-n", R, "link", "add", "br0", "type", "bridge")
    ip("-n", Y, "link", "add", "y0", "type", "veth", "peer", "name", "r-y", "netns", R)
    ip("-n", T, "link", "add", "t0", "type", "veth", "peer", "name", "r-t", "netns", R)
    ip("-n", T, "link", "set", "t0", "address", NAS_MAC)
    for port in ("r-y", "r-t"):
        ip("-n", R, "link", "set", port, "master", "br0")
    ip("-n", C, "addr", "add", "198.51.100.10/24", "dev", "c0")
    ip("-n", R, "addr", "add", "198.51.100.1/24", "dev", "r-c")
    ip("-n", R, "addr", "add", "192.0.2.1/24", "dev", "br0")
    ip("-n", Y, "addr", "add", "192.0.2.5/24", "dev", "y0")
    for n, dev in ((C, "c0"), (R, "r-c"), (R, "br0"), (R, "r-y"), (R, "r-t"), (Y, "y0"), (T, "t0")):
        ip("-n", n, "link", "set", dev, "up")
    ip("-n", C, "route", "add", "default", "via", "198.51.100.1")
    ip("-n", Y, "route", "add", "default", "via", "192.0.2.1")
    # Forwarding on, directed broadcasts not forwarded (the kernel's default).
    sh(R, "sysctl", "-qw", "net.ipv4.ip_forward=1")
    sh(R, "sysctl", "-qw", "net.ipv4.conf.all.bc_forwarding=0")
    time.sleep(0.5)

    # The administrator's five steps, the package's first: a target, tokens, the service.
    config = os.path.join(work, "relay.conf")
    # As the package installs it: the state folder is the service user's,
    # root runs the token commands, the relay runs as that user with no
    # capability at all (the unit's CapabilityBoundingSet=), and ping
    # sockets are open to it as systemd opens them on the host.
    os.chmod(work, 0o755)
    state = os.path.join(work, "state")
    os.mkdir(state, 0o700)
    os.chown(state, SERVICE_UID, SERVICE_UID)
    sh(Y, "sysctl", "-qw", "net.ipv4.ping_group_range=0 2147483647")
    tokens = os.path.join(state, "tokens")
    with open(config, "w") as f:
        f.write("[relay]\nlisten = 192.0.2.5:8443\ntokens = %s\ntarget_interval = 2\n\n"
                "[target nas]\nmac = %s\nip = 192.0.2.20/24\ncheck = icmp\n\n"
                "[target pc]\nmac = %s\n" % (tokens, NAS_MAC, PC_MAC))
    made = {}
    for name, extra in (("phone", ["--targets", "nas"]), ("admin", []), ("old", [])):
        p = subprocess.run([relay, "--config", config, "token", "add", name] + extra, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
        made[name] = p.stdout.decode().strip()
        check("token add %s: one token on standard output, 256 bits" % name,
              p.returncode == 0 and made[name].startswith("nrt_") and len(made[name]) == 47, (p.returncode, p.stderr))
    with open(tokens) as f:
        kept = f.read()
    check("the token file is 0600 and holds no token, only digests",
          os.stat(tokens).st_mode & 0o777 == 0o600 and not any(t in kept for t in made.values()), kept)
    token_files = {}
    for name, value in made.items():
        token_files[name] = os.path.join(work, name + ".token")
        with open(token_files[name], "w") as f:
            f.write(value + "\n")
    pin = subprocess.run([relay, "--config", config, "pin"], stdout=subprocess.PIPE).stdout.decode().strip()
    check("pin: curl's form, and the same again", pin.startswith("sha256//") and len(pin) == 52 and pin ==
          subprocess.run([relay, "--config", config, "pin"], stdout=subprocess.PIPE).stdout.decode().strip(), pin)

    log_path = os.path.join(work, "relay.log")
    log = open(log_path, "w")
    unprivileged = [shutil.which("setpriv"), "--reuid=%d" % SERVICE_UID, "--regid=%d" % SERVICE_UID, "--clear-groups",
                    "--inh-caps=-all", "--bounding-set=-all", "--no-new-privs"]
    # And under the unit's own system-call filter, as systemd makes it
    # (no systemd runs as PID 1 here to start the unit itself).
    sandbox = unit_filter()
    relay_proc = subprocess.Popen(ns(Y) + unprivileged + sandbox + [relay, "--config", config, "serve"], stderr=log)
    for _ in range(100):
        if "正在 https://192.0.2.5:8443 上服务" in open(log_path).read():
            break
        time.sleep(0.05)
    check("serve: listening, the pin named", pin in open(log_path).read(), open(log_path).read())
    with open("/proc/%d/status" % relay_proc.pid) as f:
        status_lines = dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)
    check("the relay runs as the service user, no capability, no new privileges%s" %
          (", under the unit's system-call filter" if sandbox else ""),
          status_lines.get("Uid", "").split()[:2] == [str(SERVICE_UID)] * 2 and status_lines.get("CapEff") == "0" * 16
          and status_lines.get("CapBnd") == "0" * 16 and status_lines.get("NoNewPrivs") == "1"
          and (status_lines.get("Seccomp") == "2" or not sandbox), status_lines)
    stop_wine(emulator)

    base = ["--via", RELAY_URL, "--pin", pin, "--token-file", token_files["phone"]]

    # Without the relay the router stands in the way: the directed broadcast
    # is not forwarded, nothing reaches the segment (netrouse-wake's own
    # send, from the client, the Linux build's).
    if not windows:
        with Capture() as c:
            status, out, err = client(["--ip", "192.0.2.20/24", "--count", "1", NAS_MAC])
        check("without the relay: the router forwards no directed broadcast", status == 0 and c.magic() == [],
              (status, out, err, c.frames))

    # Through the relay: the stand-in wakes, the relay says woke with the
    # time, and what reached the segment is the relay's packets only.
    machine = standin()
    with Capture() as c:
        status, out, err = client(base + ["--wait", "20", "--json", "nas"])
    machine.kill()
    machine.wait()
    doc = json.loads(out) if out.startswith("{") else {}
    sources = {f.get("source") for f in c.magic()}
    check("--via: woke, seen and timed, the relay named",
          status == 0 and doc.get("result") == "woke" and doc.get("via") == RELAY_URL and doc.get("target") == "nas"
          and doc.get("seen_by") in ("icmp", "neighbor") and 1000 <= doc.get("time_to_wake_ms", 0) <= 10000,
          (status, out, err))
    check("on the segment: the relay's three packets to the subnet broadcast, nothing else",
          len(c.magic()) == 3 and sources == {"192.0.2.5"}
          and {f.get("destination") for f in c.magic()} == {"192.0.2.255"}, c.frames)

    # The relay's own answer, as curl gets it: woke, then already-awake.
    asleep()
    machine = standin()
    time.sleep(2.1)  # the target's interval
    phone = ["--pinnedpubkey", pin, "-H", "Authorization: Bearer " + made["phone"], "-X", "POST"]
    code, body, rc = curl(phone + ["-d", '{"wait":20}', RELAY_URL + "/v1/wake/nas"])
    woke = json.loads(body) if body.startswith("{") else {}
    time.sleep(2.1)
    code2, body2, rc2 = curl(phone + ["-d", '{"wait":5}', RELAY_URL + "/v1/wake/nas"])
    awake = json.loads(body2) if body2.startswith("{") else {}
    machine.kill()
    machine.wait()
    check("curl: the relay's answer says woke, with the time and its packets, then already-awake",
          code == 200 and woke.get("result") == "woke" and woke.get("wait_seconds") == 20
          and woke.get("time_to_wake_ms", 0) >= 1000 and len(woke.get("sent", [])) == 1
          and code2 == 200 and awake.get("result") == "already-awake" and "time_to_wake_ms" not in awake,
          (code, body, code2, body2))
    # The schema has teeth: a woke without its time, a result it does not know.
    timeless = {k: v for k, v in woke.items() if k != "time_to_wake_ms"}
    check("the answer's schema refuses a woke with no time and an unknown result",
          relay_answer_problems(timeless) != [] and relay_answer_problems(dict(woke, result="awake")) != []
          and relay_answer_problems(dict(awake, time_to_wake_ms=5)) != [], timeless)

    # Awake already: already-awake, status 5, printed as netrouse-wake does.
    time.sleep(2.1)  # the target's interval
    status, out, err = client(base + ["--wait", "5", "nas"])
    check("--via, target awake: already-awake (status 5), text as netrouse-wake's, the relay named",
          status == 5 and out.startswith("经中继 %s 唤醒 nas（192.0.2.20）:\n目标 %s:\n" % (RELAY_URL, NAS_MAC))
          and "在发送魔术包之前就已应答" in out, (status, out, err))
    asleep()

    # A wake with no answer: status 1.
    time.sleep(2.1)
    status, out, err = client(base + ["--wait", "2", "nas"])
    check("--via, asleep and staying so: no-answer, status 1", status == 1 and "2 秒内目标 192.0.2.20 没有应答" in out,
          (status, out, err))

    # Refusals send nothing.
    time.sleep(2.1)
    before = len(audit_lines(log_path))
    with Capture() as c:
        refusals = [
            ("no token", client(["--via", RELAY_URL, "--pin", pin, "nas"]), 2),
            ("a wrong token", client(["--via", RELAY_URL, "--pin", pin, "nas"],
                                     env={"NETROUSE_RELAY_TOKEN": "nrt_" + "A" * 43}), 3),
            ("a token for another target", client(base + ["pc"]), 3),
            ("a target not configured", client(base + ["router"]), 3),
            ("a check not configured", client(base + ["--wait", "3", "--check", "tcp:22", "nas"]), 3),
            ("a pin that is not the relay's", client(["--via", RELAY_URL, "--pin", "sha256//" + "A" * 43 + "=",
                                                      "--token-file", token_files["phone"], "nas"]), 3),
        ]
        codes = [curl(["-H", "Authorization: Bearer " + made["phone"], "-X", "POST", "--data",
                       '{"mac":"02:00:00:00:00:21"}', "--pinnedpubkey", pin, RELAY_URL + "/v1/wake/nas"]),
                 curl(["-X", "POST", "--pinnedpubkey", pin, RELAY_URL + "/v1/wake/nas"])]
    for name, (status, out, err), want in refusals:
        check("refused, nothing sent: " + name, status == want and "netrouse-wake: " in err, (status, out, err))
    check("refused, nothing sent: a body naming a MAC (400), no token (401)",
          [c[0] for c in codes] == [400, 401], codes)
    check("refusals: not one magic packet reached the segment", c.magic() == [], c.magic())
    pin_line = refusals[5][1][2]
    lines = audit_lines(log_path)[before:]
    # Linux: not one byte of HTTP goes before the key is compared. WinHTTP
    # sends the request line and headers with the handshake; the body, the
    # token's place, goes only after: the relay sees a request cut short,
    # with no token.
    cut = [line for line in lines if "result=cut-short" in line]
    check("a pin mismatch stops the client before the token: the relay never saw it",
          "令牌没有发出" in pin_line and len(lines) == 6 + len(cut) and len(cut) == (1 if windows else 0)
          and all("token=-" in line for line in cut), (pin_line, lines))

    # A revoked token is refused once the relay reloads (SIGHUP); one in use
    # goes on.
    p = subprocess.run([relay, "--config", config, "token", "revoke", "old"], stderr=subprocess.PIPE)
    old = ["--via", RELAY_URL, "--pin", pin, "--token-file", token_files["old"]]
    status, out, err = client(old + ["pc"])
    check("revoke: until the reload the old token still works", p.returncode == 0 and status == 0, (status, err))
    relay_proc.send_signal(signal.SIGHUP)
    for _ in range(100):
        if "已重新读取配置与令牌：2 个目标，2 个令牌" in open(log_path).read():
            break
        time.sleep(0.05)
    time.sleep(2.1)
    with Capture() as c:
        status, out, err = client(old + ["pc"])
    check("revoked and reloaded: refused (401), nothing sent",
          status == 3 and "HTTP 401" in err
          and not [f for f in c.frames if PC_MAC.replace(":", "") * 16 in f.get("payload", "")], (status, err))

    # The README's curl line as it stands there (-k, the pin, the bearer
    # token, POST, no body), to a target without an address: sent.
    time.sleep(2.1)
    code, body, rc = curl(["--pinnedpubkey", pin, "-H", "Authorization: Bearer " + made["admin"], "-X", "POST",
                           RELAY_URL + "/v1/wake/pc"])
    doc = json.loads(body) if body.startswith("{") else {}
    check("the README's curl line: 200, sent", code == 200 and doc.get("result") == "sent" and doc.get("target") == "pc",
          (code, body, rc))
    code, body, rc = curl(["--pinnedpubkey", "sha256//" + "B" * 43 + "=", "-H", "Authorization: Bearer " + made["admin"],
                           RELAY_URL + "/v1/targets"])
    check("curl with another pin stops before sending (exit 90)", rc == 90, (code, body, rc))
    code, body, rc = curl(["--pinnedpubkey", pin, "-H", "Authorization: Bearer " + made["phone"], RELAY_URL + "/v1/targets"])
    doc = json.loads(body) if body.startswith("{") else {}
    check("GET /v1/targets: only the token's targets, with whether they answer",
          code == 200 and [t["name"] for t in doc.get("targets", [])] == ["nas"]
          and doc["targets"][0]["state"] == "no-answer", (code, body))

    # A target by name, and a refusal's body.
    code, body, rc = curl(["--pinnedpubkey", pin, "-H", "Authorization: Bearer " + made["admin"], RELAY_URL + "/v1/targets/pc"])
    check("GET /v1/targets/pc: no ip, so unknown", code == 200 and json.loads(body).get("state") == "unknown", (code, body))
    code, body, rc = curl(["--pinnedpubkey", pin, "-H", "Authorization: Bearer " + made["phone"], RELAY_URL + "/v1/targets/pc"])
    check("GET /v1/targets/pc with a token for nas only: 403", code == 403, (code, body))
    problems = [(a, relay_answer_problems(a)) for a in answers if relay_answer_problems(a)]
    check("every answer curl got (%d) matches the relay's schema" % len(answers), len(answers) >= 8 and not problems,
          problems)

    # One audit line per request, each with its client, token and status.
    lines = audit_lines(log_path)
    check("the audit: a line per request, client, token and status in each",
          len(lines) == 17 + (1 if windows else 0) and all(" client=198.51.100.10:" in line and " status=" in line for line in lines)
          and any("token=phone" in line and "result=woke" in line for line in lines), lines)

    # The page, in headless Chromium on the client's subnet: the token typed
    # once, the token's targets with their state, a click on Wake, the
    # seconds waited while it runs, then woke with the time. The browser
    # takes the relay's self-signed certificate for its pinned key alone.
    # The Linux build's run only: the page is the same for either client.
    if not windows:
        page_test(made["phone"], pin)

    # SIGTERM: the relay ends (status 0) after what is in progress.
    machine = standin()
    time.sleep(2.1)
    waiting = subprocess.Popen(ns(C) + emulator + [wake] + base + ["--wait", "20", "--json", "nas"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # Once its connection is in (Wine takes a moment to start the client).
    for _ in range(600):
        if "198.51.100.10" in sh(Y, "ss", "-Htn", "state", "established", "sport", "= :8443").stdout.decode():
            break
        time.sleep(0.05)
    time.sleep(0.3)
    relay_proc.send_signal(signal.SIGTERM)
    out, err = waiting.communicate(timeout=60)
    machine.kill()
    machine.wait()
    code = relay_proc.wait(timeout=30)
    relay_proc = None
    doc = json.loads(out) if out.startswith(b"{") else {}
    check("SIGTERM during a wake: its answer still comes (woke), then the relay ends with 0",
          waiting.returncode == 0 and doc.get("result") == "woke" and code == 0, (waiting.returncode, out, err, code))
finally:
    if relay_proc:
        relay_proc.kill()
        relay_proc.wait()
    stop_wine(emulator)
    nets.close()
    shutil.rmtree(work, ignore_errors=True)

suite.finish()
