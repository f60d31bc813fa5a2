#!/bin/sh
# Runs the real program (under an emulator such as Wine when one is given)
# and checks exit statuses and what goes to standard output and error.
# Usage: cli_test.sh PROGRAM PLATFORM [EMULATOR]
program=$1
platform=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
passes=0


check() {  # check NAME CONDITION-RESULT
  if [ "$2" = 0 ]; then passes=$((passes + 1)); else
    failures=$((failures + 1))
    echo "FAIL: $1"
  fi
}

invoke() {  # invoke ARGS... -> $tmp/out, $tmp/err, $status
  if [ -n "$EMULATOR" ]; then
    "$EMULATOR" "$program" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
  else
    "$program" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
  fi
  status=$?
}
EMULATOR=${1:-}

# Help: the usage text alone on standard error, status 0.
for h in --help -h -help --h; do
  invoke "$h"
  check "$h status" $([ "$status" = 0 ]; echo $?)
  check "$h stdout empty" $([ ! -s "$tmp/out" ]; echo $?)
  check "$h usage bytes" $(cmp -s "$tmp/err" "$here/usage.txt"; echo $?)
done

# Command-line errors: one message line, the usage, status 2, no stdout.
expect_error() {  # expect_error MESSAGE ARGS...
  msg=$1
  shift
  invoke "$@"
  check "$* status" $([ "$status" = 2 ]; echo $?)
  check "$* stdout empty" $([ ! -s "$tmp/out" ]; echo $?)
  { printf '%s\n' "$msg"; cat "$here/usage.txt"; } >"$tmp/want"
  check "$* message" $(cmp -s "$tmp/err" "$tmp/want"; echo $?)
}
expect_error 'invalid value "abc" for flag -port: parse error' --port abc
expect_error 'flag provided but not defined: -Json' --Json
expect_error 'flag needs an argument: -port' --port
expect_error 'invalid boolean value "maybe" for -json: parse error' --json=maybe
expect_error 'bad flag syntax: ---x' ---x
expect_error 'invalid value "端口" for flag -target-vlan: parse error' --target-vlan 端口
# No positional arguments: an unquoted "Ethernet 2" must not end the
# options silently and skip the send that follows.
expect_error 'unexpected argument "2"' --interface Ethernet 2 --send-wol --target-mac 00:11:22:33:44:55
expect_error 'unexpected argument "extra"' extra --json
expect_error 'unexpected argument "--json"' -- --json

# A diagnosis: the text report, nothing on standard error, status 0.
invoke
check "text status" $([ "$status" = 0 ]; echo $?)
check "text title" $(head -n 1 "$tmp/out" | grep -qx 'Netrouse - 远程开机诊断'; echo $?)
check "text tally" $(tail -n 1 "$tmp/out" | grep -q '^统计: FAIL=[0-9]* WARN='; echo $?)
check "text stderr empty" $([ ! -s "$tmp/err" ]; echo $?)

# JSON: one document, the machine's interfaces, the platform of the build.
invoke --json --strict
check "json status" $([ "$status" = 0 ] || [ "$status" = 1 ]; echo $?)
python3 - "$tmp/out" "$platform" <<'PY'
import json, sys
raw = open(sys.argv[1], 'rb').read()
assert raw.endswith(b'}\n') and not raw.startswith(b'\xef\xbb\xbf'), 'framing'
doc = json.loads(raw)
want_os = 'windows' if sys.argv[2] == 'windows' else 'linux'
assert doc['host']['os'] == want_os, doc['host']
assert doc['host']['arch'] == 'amd64', doc['host']
ifs = doc['interfaces']
assert ifs, 'no interfaces listed'
names = [i['name'].encode() for i in ifs]
assert names == sorted(names), names
allowed = ['up', 'broadcast', 'loopback', 'point-to-point', 'multicast']
for i in ifs:
    assert [f for f in allowed if f in i['flags']] == i['flags'], i
loop = [i for i in ifs if i['loopback']]
assert loop and 'loopback' in loop[0]['flags'], 'no loopback interface'
assert loop[0]['wake']['source'] == 'loopback', loop[0]
PY
check "json document" $?

# --interface keeps exactly that interface.
name=$(python3 -c 'import json,sys; print([i["name"] for i in json.load(open(sys.argv[1])) ["interfaces"] if i["loopback"]][0])' "$tmp/out")
invoke --json "--interface=$name"
check "interface filter" $(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); sys.exit(0 if [i["name"] for i in d["interfaces"]]==[sys.argv[2]] else 1)' "$tmp/out" "$name"; echo $?)
invoke --json --interface no-such-interface
check "interface filter none" $(grep -q '"interfaces": null,' "$tmp/out"; echo $?)

# On a terminal the text goes through the console (Wine gives the Windows
# build one on a pseudo-terminal): the Chinese text must arrive intact.
if ! command -v script >/dev/null 2>&1; then
  echo "SKIP: console checks ('script' from bsdutils is not installed)"
  [ -n "${CI:-}" ] && check "console checks (CI is set, so the skip fails)" 1
else
  # Under Wine from cmd, as from a shell on Windows: a program alone on its
  # console (a double click) waits for a key at the end.
  if [ -n "$EMULATOR" ]; then
    cmd="'$EMULATOR' cmd /c '$(echo "Z:$program" | tr '/' '\\')' --interface none"
  else
    cmd="'$program' --interface none"
  fi
  timeout 120 script -q -c "$cmd" /dev/null </dev/null >"$tmp/tty" 2>&1
  tr -d '\r' <"$tmp/tty" | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' >"$tmp/tty.txt"
  check "console title" $(grep -q '^Netrouse - 远程开机诊断$' "$tmp/tty.txt"; echo $?)
  # Linux adds manual checks of its own (the default suspend mode).
  if [ "$platform" = windows ]; then manual=3; else manual='[0-9]*'; fi
  check "console tally" $(grep -q "^统计: FAIL=1 WARN=[0-9]* MANUAL=$manual PASS=0\$" "$tmp/tty.txt"; echo $?)
  # Someone watches a console: the Windows inventory shows its progress
  # there, and only there (the runs above, into files, have none).
  if [ "$platform" = windows ]; then
    check "console progress" $(grep -Eq '^正在读取 Windows 信息（最多 15 秒）:.* (完成|失败|超时)$' "$tmp/tty.txt"; echo $?)
    invoke --interface none
    check "no progress into a file" $(! grep -q '正在读取' "$tmp/err"; echo $?)
  fi
fi

# The documented way to save the report from Windows PowerShell 5.1:
# cmd's redirection keeps the program's bytes (UTF-8, no BOM).
if [ "$platform" = windows ]; then
  winpath() { echo "Z:$1" | tr '/' '\\'; }
  "$EMULATOR" cmd /c "$(winpath "$program") --json --interface lo > $(winpath "$tmp/saved.json")" </dev/null >/dev/null 2>&1
  invoke --json --interface lo
  grep -v '"generated_at"' "$tmp/saved.json" >"$tmp/saved.rest"
  grep -v '"generated_at"' "$tmp/out" >"$tmp/out.rest"
  check "cmd /c redirection keeps the bytes" $([ -s "$tmp/saved.json" ] && cmp -s "$tmp/saved.rest" "$tmp/out.rest"; echo $?)
  check "saved report has no byte-order mark" $(head -c 3 "$tmp/saved.json" | grep -q "$(printf '\357\273\277')" && echo 1 || echo 0)
fi

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
