"""Debian's Chromium, headless, driven over the DevTools protocol on a pipe
(no port to reach), in a network namespace of its own: nothing it might
fetch leaves the machine.
"""
import os
import select
import json
import time


class DevTools:
    """The DevTools protocol on --remote-debugging-pipe: the browser reads
    commands on its descriptor 3 and writes replies and events on 4, each
    a JSON text ended by a NUL."""

    def __init__(self, argv, log):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        self.log = log
        with open(log, "wb") as err:
            # Python's pipes close on exec; the two dup2 put them where the
            # browser looks for them.
            self.pid = os.posix_spawn(argv[0], argv, os.environ,
                                      file_actions=[(os.POSIX_SPAWN_DUP2, to_browser_r, 3),
                                                    (os.POSIX_SPAWN_DUP2, from_browser_w, 4),
                                                    (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                                                    (os.POSIX_SPAWN_DUP2, err.fileno(), 1),
                                                    (os.POSIX_SPAWN_DUP2, err.fileno(), 2)])
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer, self.events, self.next_id = b"", [], 0

    def _read(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_browser], [], [], left)[0]:
                raise TimeoutError("no answer from Chromium")
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                with open(self.log, errors="replace") as f:
                    raise EOFError("Chromium closed its pipe: " + f.read()[-2000:])
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply["result"]
            self.events.append(reply)

    def wait_event(self, method, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            for i, e in enumerate(self.events):
                if e.get("method") == method:
                    return self.events.pop(i)
            self.events.append(self._read(deadline))

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except (OSError, RuntimeError, TimeoutError, EOFError):
            pass
        for _ in range(200):
            if os.waitpid(self.pid, os.WNOHANG)[0]:
                return
            time.sleep(0.1)
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)


def headless_chromium(chromium, unshare, work, width=1400, height=900, enter=None, options=()):
    """The browser, its profile and log in `work`. --no-sandbox: Chromium
    refuses to run as root with its sandbox; the pages are our own files and
    the browser has no network: a namespace of its own (unshare), or the
    test's namespace that `enter` names (its argv prefix, such as
    `ip netns exec NAME`), where only the test's own servers are."""
    profile = os.path.join(work, "profile")
    prefix = list(enter) if enter else [unshare, "--net", "--"]
    return DevTools(prefix + [chromium, "--headless=new", "--no-sandbox", "--disable-gpu",
                              "--remote-debugging-pipe", "--user-data-dir=" + profile, "--no-first-run",
                              "--disable-extensions", "--disable-background-networking", "--hide-scrollbars",
                              f"--window-size={width},{height}"] + list(options) + ["about:blank"],
                    os.path.join(work, "chromium.log"))
