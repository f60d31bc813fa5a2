#!/usr/bin/env python3
"""netrouse-relay's commands on their files, without a network: a start
refused for a token file others may read or another user owns (as ssh
refuses), for a configuration mistake (named with its file and line),
the token commands, and the usage and exit statuses.

Usage: relay_cli_test.py RELAY EXAMPLE_CONFIG
"""
import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
from suite import Suite  # noqa: E402

relay = os.path.abspath(sys.argv[1])
example = sys.argv[2]
suite = Suite()
check = suite.check
work = tempfile.mkdtemp(prefix="netrouse-relay-cli-")


def run(*args):
    p = subprocess.run([relay] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")


try:
    config = os.path.join(work, "relay.conf")
    tokens = os.path.join(work, "tokens")
    with open(config, "w") as f:
        f.write("[relay]\nlisten = 127.0.0.1:18999\ntokens = %s\n\n[target nas]\nmac = 02:00:00:00:00:20\n" % tokens)

    status, out, err = run("--config", config, "token", "list")
    check("token list before any: empty, said", status == 0 and out == "" and "还没有令牌" in err, (status, out, err))
    status, out, err = run("--config", config, "token", "add", "phone", "--targets", "nas")
    token = out.strip()
    check("token add: the token alone on standard output", status == 0 and out.count("\n") == 1 and token.startswith("nrt_"),
          (status, out, err))
    status, out, err = run("--config", config, "token", "add", "phone")
    check("token add, a name twice: refused, status 1", status == 1 and "已有名为 phone 的令牌" in err, (status, err))
    status, out, err = run("--config", config, "token", "add", "tv", "--targets", "router")
    check("token add for a target not configured: refused", status == 1 and "没有目标 router" in err, (status, err))
    status, out, err = run("--config", config, "token", "list")
    check("token list: names and targets, no token", status == 0 and out == "phone nas\n" and token not in out,
          (status, out))
    with open("/dev/full", "w") as full:
        p = subprocess.run([relay, "--config", config, "token", "add", "lost"], stdout=full, stderr=subprocess.PIPE)
    status, out, err = run("--config", config, "token", "list")
    check("a token no one could see is taken back (standard output full: status 1, not kept)",
          p.returncode == 1 and "lost" not in out, (p.returncode, out))

    # The token file as ssh wants its keys: 0600 and its user's or root's.
    for mode in (0o644, 0o640, 0o606):
        os.chmod(tokens, mode)
        status, out, err = run("--config", config, "serve")
        check("serve refuses a token file of mode %o, and says how to mend it" % mode,
              status == 1 and "chmod 600 " + tokens in err, (status, err))
    os.chmod(tokens, 0o600)
    if os.geteuid() == 0:
        os.chown(tokens, 65534, 65534)
        status, out, err = run("--config", config, "serve")
        check("serve refuses a token file another user owns", status == 1 and "属主是 uid 65534" in err, (status, err))
        os.chown(tokens, 0, 0)
        # As installed: the state folder is the service user's, root runs
        # the token commands (sudo), the service reads what they wrote.
        state = os.path.join(work, "state")
        os.mkdir(state, 0o700)
        os.chown(state, 65534, 65534)
        with open(config + ".state", "w") as f:
            f.write("[relay]\ntokens = %s/tokens\n\n[target nas]\nmac = 02:00:00:00:00:20\n" % state)
        first = run("--config", config + ".state", "token", "add", "one")
        second = run("--config", config + ".state", "token", "add", "two")
        listed = run("--config", config + ".state", "token", "list")
        pinned = run("--config", config + ".state", "pin")
        owners = {os.stat(os.path.join(state, n)).st_uid for n in ("tokens", "relay.key", "relay.crt")}
        check("root keeps the tokens and the key of a service that owns its folder; the files stay the service's",
              first[0] == 0 and second[0] == 0 and listed[1] == "one *\ntwo *\n" and pinned[0] == 0
              and owners == {65534}, (first, second, listed, pinned, owners))
    link = os.path.join(work, "linked")
    os.symlink(tokens, link)
    with open(config + ".link", "w") as f:
        f.write("[relay]\ntokens = %s\n" % link)
    status, out, err = run("--config", config + ".link", "token", "list")
    check("a token file reached through a link is refused", status == 1 and "不是普通文件" in err, (status, err))

    # Configuration mistakes stop the start with the file and line.
    for text, says in (("[relay]\nlisten 0.0.0.0\n", ":2: 这一行不是 键 = 值"),
                       ("[relay]\nmax_wait = 900\n", ":2: max_wait 的值 \"900\" 无效"),
                       ("[target nas]\nmac = 02:00:00:00:00:20\nbroadcast = 10.0.0.255\n",
                        ":3: [target nas] 中没有键 broadcast"),
                       ("[relay]\nlisten = 192.0.2.5:80\ntls = off\n", "tls = off 只能用于回环地址")):
        bad = os.path.join(work, "bad.conf")
        with open(bad, "w") as f:
            f.write(text)
        status, out, err = run("--config", bad, "serve")
        check("serve refuses: " + says, status == 1 and bad + says in err if says.startswith(":") else
              status == 1 and says in err, (status, err))
    # The packaged example is read as it is, and with every setting it
    # shows (a line "#key = value") taken in: each is a valid value.
    with open(example, encoding="utf-8") as f:
        lines = f.read().split("\n")
    settings = [line for line in lines if line[:1] == "#" and line[1:2].isalpha() and " = " in line]
    for name, text in (("as shipped", lines), ("with its %d commented settings" % len(settings),
                                                [line[1:] if line in settings else line for line in lines])):
        copy = os.path.join(work, "example.conf")
        with open(copy, "w", encoding="utf-8") as f:
            f.write("\n".join("tokens = %s/example-tokens" % work if line.startswith("tokens =") else line
                              for line in text))
        status, out, err = run("--config", copy, "token", "list")
        check("the example relay.conf, %s: read without a complaint" % name, status == 0 and "还没有令牌" in err,
              (status, err))
    keys = {line.lstrip("#").split(" = ")[0] for line in lines if " = " in line and line.lstrip("#")[:1].isalpha()}
    every = {"listen", "tokens", "certificate", "key", "tls", "max_connections", "max_waits", "max_wait",
             "default_wait", "target_interval", "token_requests_per_minute", "max_header_bytes", "max_body_bytes",
             "header_timeout", "body_timeout", "mac", "ip", "interface", "ports", "password", "check"}
    check("the example shows every key of [relay] and [target]", keys == every, keys ^ every)
    status, out, err = run("--config", os.path.join(work, "none.conf"), "serve")
    check("serve without its configuration: status 1, the file named", status == 1 and "none.conf" in err, err)

    # The self-signed pair is made once and kept beside the tokens; pin says its key.
    status, pin, err = run("--config", config, "pin")
    key = os.path.join(work, "relay.key")
    check("pin: the key made beside the tokens, 0600; the certificate beside it",
          status == 0 and pin.startswith("sha256//") and os.stat(key).st_mode & 0o777 == 0o600
          and os.path.exists(os.path.join(work, "relay.crt")), (status, pin, err))
    os.unlink(os.path.join(work, "relay.crt"))
    check("a certificate lost is made anew from the key: the pin stays", run("--config", config, "pin")[1] == pin)
    os.chmod(key, 0o644)
    status, out, err = run("--config", config, "pin")
    check("a key others may read is refused", status == 1 and "chmod 600 " + key in err, (status, err))
    os.chmod(key, 0o600)

    status, out, err = run("--config", config, "token", "revoke", "phone")
    check("token revoke: gone, and the reload named", status == 0 and "SIGHUP" in err
          and run("--config", config, "token", "list")[1] == "", (status, err))
    status, out, err = run("--config", config, "token", "revoke", "phone")
    check("token revoke of no such token: status 1", status == 1, (status, err))

    for args in (["frobnicate"], [], ["token"], ["token", "add"], ["token", "add", "a/b"], ["serve", "x"],
                 ["pin", "--targets", "nas"]):
        status, out, err = run(*args)
        check("usage error, status 2: " + " ".join(args), status == 2 and out == "" and "用法" in err, (status, err))
    status, out, err = run("--version")
    check("--version", status == 0 and out.startswith("netrouse-relay "), (status, out))
finally:
    shutil.rmtree(work, ignore_errors=True)

suite.finish()
