#!/bin/sh
# Runs a command inside two network namespaces made for the test and
# removed afterwards: a "machine" with the interfaces lo, eth-wol
# (192.168.50.5/24, default gateway 192.168.50.1) and 以太网 (10.77.0.5/24,
# default gateway 10.77.0.1 at a higher metric; a permanent neighbour entry
# 192.168.50.30 on eth-wol), whose veth peers sit in a
# second namespace (192.168.50.20/24 and 10.77.0.20/24). No traffic leaves
# them. With NETROUSE_CARDS=N the machine has lo and N cards card0...
# (10.200.i.5/24) instead. Exits 77 (skipped) when namespaces cannot be
# made here, or 1 where CI is set: there a skipped suite is a failed one.
# Usage: in_netns.sh COMMAND [ARGS...]
set -u
ns=netrouse-$$
peer=netrouse-$$-t
if ! ip netns add "$ns" 2>/dev/null; then
  echo "SKIP: cannot create a network namespace here (needs root and iproute2)"
  [ -n "${CI:-}" ] && { echo "FAIL: CI is set, so the skip fails the run"; exit 1; }
  exit 77
fi
cleanup() {
  ip netns del "$ns" 2>/dev/null
  ip netns del "$peer" 2>/dev/null
}
trap cleanup EXIT INT TERM
set -e
ip netns add "$peer"
ip -n "$ns" link set lo up
ip -n "$peer" link set lo up
if [ -n "${NETROUSE_CARDS:-}" ]; then
  i=0
  while [ "$i" -lt "$NETROUSE_CARDS" ]; do
    ip -n "$ns" link add "card$i" type veth peer name "peer$i" netns "$peer"
    ip -n "$ns" addr add "10.200.$i.5/24" dev "card$i"
    ip -n "$ns" link set "card$i" up
    ip -n "$peer" link set "peer$i" up
    i=$((i + 1))
  done
else
  ip -n "$ns" link add eth-wol address 02:00:00:00:50:05 type veth peer name wol-peer netns "$peer"
  ip -n "$ns" link add 以太网 address 02:00:00:00:77:05 type veth peer name cn-peer netns "$peer"
  ip -n "$ns" addr add 192.168.50.5/24 dev eth-wol
  ip -n "$ns" addr add 10.77.0.5/24 dev 以太网
  ip -n "$peer" addr add 192.168.50.20/24 dev wol-peer
  ip -n "$peer" addr add 10.77.0.20/24 dev cn-peer
  for dev in eth-wol 以太网; do ip -n "$ns" link set "$dev" up; done
  for dev in wol-peer cn-peer; do ip -n "$peer" link set "$dev" up; done
  ip -n "$ns" route add default via 192.168.50.1 dev eth-wol metric 100
  ip -n "$ns" route add default via 10.77.0.1 dev 以太网 metric 200
  ip -n "$ns" neigh add 192.168.50.30 lladdr 02:00:00:00:50:30 dev eth-wol nud permanent
fi
set +e

# Under Wine the interfaces are read by a helper of the wineserver, which
# must start inside the namespace: stop the prefix's server before and
# after, so neither side sees the other's interfaces.
wine_stop() {
  if [ -n "${WINE_RUN:-}" ]; then "$WINE_RUN" --stop-server; fi
}
wine_stop
NETROUSE_NETNS=1 ip netns exec "$ns" "$@"
status=$?
wine_stop
exit $status
