#!/usr/bin/env bash
# The lab path: a client and a chain of Linux routers, each in a network namespace of its own,
# joined by veth pairs. Everything is named after the lab id, so it cannot collide with anything
# else on the machine, and `down` removes exactly what `up` made.
#
#   client 192.168.77.2 -> r1 LAN 192.168.77.1 -> r2 CGNAT 100.64.7.1 -> r3 ISP 203.0.113.1
#   -> r4 ISP 203.0.113.5 -> r5 operator 198.51.100.1 -> r6 transit 198.18.0.1 -> dest 192.0.2.10
#
# and over IPv6 (documentation prefix 2001:db8::/32, the customer's LAN unique-local):
#   client fd00:77::2 -> r1 fd00:77::1 -> r2 ISP 2001:db8:64::1 -> r3 ISP 2001:db8:113::1
#   -> r4 ISP 2001:db8:113:5::1 -> r5 operator 2001:db8:51::1 -> r6 transit 2001:db8:18::1
#   -> dest 2001:db8:2::10
#
# A load-balanced hop behind r6: two routers, lba 198.18.8.2 and lbb 198.18.9.2 (2001:db8:18:8::2,
# 2001:db8:18:9::2), in front of lbdest. r6 sends a packet for lbdest down the branch its mark names:
# for 203.0.113.130 (2001:db8:f0::130) a hash of the ICMP type, code and checksum, as flow-hashing
# balancers do; for 203.0.113.131 (2001:db8:f0::131) every other packet.
#
# A host of both families whose paths part at the operator's router r5: IPv4 goes on through the
# transit r6, IPv6 through x5, a transit of another AS that carries IPv6 only:
#   r5 -> r6 198.18.0.1 -> split 192.0.2.20        r5 -> x5 2001:db8:55::2 -> split 2001:db8:2:20::20
#
# The client resolves through dnsmasq on its own loopback (tests/lab/dnsmasq.conf, which names the
# hops), which asks a server that swallows every query (on 127.0.0.53) for never.zelk.test and one
# that answers hostile names (tests/lab/dns_hostile.py on 127.0.0.54) for three hops' reverse names. It
# logs every query it is asked. A separate namespace, "quiet", has a swallowing server as its only one.
#
# Usage: lab.sh usable | up ID | down ID | loss ID ROUTER PERCENT | loss6 ID ROUTER PERCENT
#        | silence ID ROUTER ADDRESS | ns ID NAME
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
nodes=(client r1 r2 r3 r4 r5 r6 dest quiet lba lbb lbdest x5 split)
chain=(client r1 r2 r3 r4 r5 r6 dest)
# Link i joins nodes[i] (left address) and nodes[i+1] (right address, the hop the client sees).
left=(192.168.77.2/24 100.64.7.2/30 203.0.113.2/30 203.0.113.6/30 198.51.100.2/30 198.18.0.2/30 192.0.2.2/24)
right=(192.168.77.1/24 100.64.7.1/30 203.0.113.1/30 203.0.113.5/30 198.51.100.1/30 198.18.0.1/30 192.0.2.10/24)
left6=(fd00:77::2/64 2001:db8:64::2/64 2001:db8:113::2/64 2001:db8:113:5::2/64 2001:db8:51::2/64 2001:db8:18::2/64
  2001:db8:2::2/64)
right6=(fd00:77::1/64 2001:db8:64::1/64 2001:db8:113::1/64 2001:db8:113:5::1/64 2001:db8:51::1/64 2001:db8:18::1/64
  2001:db8:2::10/64)

ns() { echo "zelklab-$1-$2"; }
in_ns() { local n=$1; shift; ip netns exec "$n" "$@"; }

up() {
  local id=$1
  for n in "${nodes[@]}"; do
    ip netns add "$(ns "$id" "$n")"
    in_ns "$(ns "$id" "$n")" ip link set lo up
    # Answer every probe: no ICMP rate limit, no reverse-path filter.
    in_ns "$(ns "$id" "$n")" sysctl -qw net.ipv4.icmp_ratelimit=0 net.ipv4.conf.all.rp_filter=0 \
      net.ipv4.conf.default.rp_filter=0 net.ipv4.ip_forward=1 net.ipv6.icmp.ratelimit=0 \
      net.ipv6.conf.all.forwarding=1
  done
  for i in "${!left[@]}"; do
    local a b
    a=$(ns "$id" "${chain[$i]}")
    b=$(ns "$id" "${chain[$((i + 1))]}")
    ip link add "up$i" netns "$a" type veth peer name "dn$i" netns "$b"
    in_ns "$a" ip addr add "${left[$i]}" dev "up$i"
    in_ns "$b" ip addr add "${right[$i]}" dev "dn$i"
    # No duplicate address detection: the addresses are usable at once.
    in_ns "$a" ip -6 addr add "${left6[$i]}" dev "up$i" nodad
    in_ns "$b" ip -6 addr add "${right6[$i]}" dev "dn$i" nodad
    in_ns "$a" ip link set "up$i" up
    in_ns "$b" ip link set "dn$i" up
  done
  # The customer's router also answers at fe80::1 on the customer's link.
  in_ns "$(ns "$id" r1)" ip -6 addr add fe80::1/64 dev dn0 nodad
  balanced "$id"
  parted "$id"
  local last=$((${#chain[@]} - 1))
  for i in "${!chain[@]}"; do
    local n
    n=$(ns "$id" "${chain[$i]}")
    # Towards the destination: the next node's address; back to the client: the previous node's.
    if [ "$i" -lt "$last" ]; then
      in_ns "$n" ip route add default via "${right[$i]%/*}" dev "up$i"
      in_ns "$n" ip -6 route add default via "${right6[$i]%/*}" dev "up$i"
    else
      in_ns "$n" ip route add default via "${left[$((i - 1))]%/*}" dev "dn$((i - 1))"
      in_ns "$n" ip -6 route add default via "${left6[$((i - 1))]%/*}" dev "dn$((i - 1))"
    fi
    if [ "$i" -ge 2 ] && [ "$i" -lt "$last" ]; then
      in_ns "$n" ip route add 192.168.77.0/24 via "${left[$((i - 1))]%/*}" dev "dn$((i - 1))"
      in_ns "$n" ip -6 route add fd00:77::/64 via "${left6[$((i - 1))]%/*}" dev "dn$((i - 1))"
    fi
  done
  for n in client quiet; do
    mkdir -p "/etc/netns/$(ns "$id" "$n")"
    echo "nameserver 127.0.0.1" >"/etc/netns/$(ns "$id" "$n")/resolv.conf"
  done
  local conf
  conf="/run/$(ns "$id" client)-dnsmasq.conf"
  perl -CO -pe 's/<U\+([0-9A-F]{4})>/chr(hex($1))/ge' "$here/dnsmasq.conf" >"$conf"
  in_ns "$(ns "$id" client)" dnsmasq --conf-file="$conf" --listen-address=127.0.0.1 \
    --bind-interfaces --user=root --pid-file="/run/$(ns "$id" client)-dnsmasq.pid" \
    --log-facility="/run/$(ns "$id" client)-dnsmasq.log"
  # Started directly, not through a function, so no subshell is left to report its end.
  ip netns exec "$(ns "$id" quiet)" python3 "$here/dns_swallow.py" >/dev/null &
  ip netns exec "$(ns "$id" client)" python3 "$here/dns_swallow.py" 127.0.0.53 >/dev/null &
  ip netns exec "$(ns "$id" client)" python3 "$here/dns_hostile.py" 127.0.0.54 >/dev/null &
  for _ in $(seq 50); do
    in_ns "$(ns "$id" quiet)" python3 -c 'import socket; s=socket.socket(); s.connect(("127.0.0.1", 53))' \
      2>/dev/null && break
    sleep 0.1
  done
}

balanced() {
  local id=$1 r6 lbdest
  r6=$(ns "$id" r6)
  lbdest=$(ns "$id" lbdest)
  for b in a b; do
    local lb x y mark
    lb=$(ns "$id" "lb$b")
    if [ "$b" = a ]; then x=8 y=10 mark=1; else x=9 y=11 mark=2; fi
    ip link add "lb$b" netns "$r6" type veth peer name in netns "$lb"
    ip link add out netns "$lb" type veth peer name "lb$b" netns "$lbdest"
    in_ns "$r6" ip addr add "198.18.$x.1/30" dev "lb$b"
    in_ns "$r6" ip -6 addr add "2001:db8:18:$x::1/64" dev "lb$b" nodad
    in_ns "$lb" ip addr add "198.18.$x.2/30" dev in
    in_ns "$lb" ip -6 addr add "2001:db8:18:$x::2/64" dev in nodad
    in_ns "$lb" ip addr add "198.18.$y.1/30" dev out
    in_ns "$lb" ip -6 addr add "2001:db8:18:$y::1/64" dev out nodad
    in_ns "$lbdest" ip addr add "198.18.$y.2/30" dev "lb$b"
    in_ns "$lbdest" ip -6 addr add "2001:db8:18:$y::2/64" dev "lb$b" nodad
    for l in "$r6 lb$b" "$lb in" "$lb out" "$lbdest lb$b"; do ip -n "${l% *}" link set "${l#* }" up; done
    in_ns "$lb" ip route add default via "198.18.$x.1"
    in_ns "$lb" ip -6 route add default via "2001:db8:18:$x::1"
    in_ns "$lb" ip route add 203.0.113.128/29 via "198.18.$y.2"
    in_ns "$lb" ip -6 route add 2001:db8:f0::/64 via "2001:db8:18:$y::2"
    # The branch of each mark, in a table of its own.
    in_ns "$r6" ip rule add fwmark "$mark" table "10$mark"
    in_ns "$r6" ip -6 rule add fwmark "$mark" table "10$mark"
    in_ns "$r6" ip route add 203.0.113.128/29 via "198.18.$x.2" table "10$mark"
    in_ns "$r6" ip -6 route add 2001:db8:f0::/64 via "2001:db8:18:$x::2" table "10$mark"
  done
  in_ns "$r6" ip route add 203.0.113.128/29 via 198.18.8.2
  in_ns "$r6" ip -6 route add 2001:db8:f0::/64 via 2001:db8:18:8::2
  for a in 130 131; do
    in_ns "$lbdest" ip addr add "203.0.113.$a/32" dev lo
    in_ns "$lbdest" ip -6 addr add "2001:db8:f0::$a/128" dev lo nodad
  done
  in_ns "$lbdest" ip route add default via 198.18.10.1
  in_ns "$lbdest" ip -6 route add default via 2001:db8:18:10::1
  in_ns "$r6" nft -f - <<NFT
table inet zelklb {
  chain pre {
    type filter hook prerouting priority mangle; policy accept;
    ip daddr 203.0.113.130 meta mark set jhash @th,0,32 mod 2 offset 1
    ip6 daddr 2001:db8:f0::130 meta mark set jhash @th,0,32 mod 2 offset 1
    ip daddr 203.0.113.131 meta mark set numgen inc mod 2 offset 1
    ip6 daddr 2001:db8:f0::131 meta mark set numgen inc mod 2 offset 1
  }
}
NFT
}

parted() {
  local id=$1 r5 r6 x5 split
  r5=$(ns "$id" r5)
  r6=$(ns "$id" r6)
  x5=$(ns "$id" x5)
  split=$(ns "$id" split)
  ip link add x5 netns "$r5" type veth peer name in netns "$x5"
  ip link add out netns "$x5" type veth peer name x5 netns "$split"
  ip link add split netns "$r6" type veth peer name r6 netns "$split"
  in_ns "$r5" ip -6 addr add 2001:db8:55::1/64 dev x5 nodad
  in_ns "$x5" ip -6 addr add 2001:db8:55::2/64 dev in nodad
  in_ns "$x5" ip -6 addr add 2001:db8:56::1/64 dev out nodad
  in_ns "$split" ip -6 addr add 2001:db8:56::2/64 dev x5 nodad
  in_ns "$r6" ip addr add 198.18.12.1/30 dev split
  in_ns "$split" ip addr add 198.18.12.2/30 dev r6
  in_ns "$split" ip addr add 192.0.2.20/32 dev lo
  in_ns "$split" ip -6 addr add 2001:db8:2:20::20/128 dev lo nodad
  for l in "$r5 x5" "$x5 in" "$x5 out" "$split x5" "$r6 split" "$split r6"; do ip -n "${l% *}" link set "${l#* }" up; done
  in_ns "$r5" ip -6 route add 2001:db8:2:20::/64 via 2001:db8:55::2
  in_ns "$x5" ip -6 route add default via 2001:db8:55::1
  in_ns "$x5" ip -6 route add 2001:db8:2:20::/64 via 2001:db8:56::2
  in_ns "$r6" ip route add 192.0.2.20/32 via 198.18.12.2
  in_ns "$split" ip route add default via 198.18.12.1
  in_ns "$split" ip -6 route add default via 2001:db8:56::1
}

down() {
  local id=$1
  for n in "${nodes[@]}"; do
    ip netns pids "$(ns "$id" "$n")" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns del "$(ns "$id" "$n")" 2>/dev/null || true
    rm -rf "/etc/netns/$(ns "$id" "$n")"
  done
  rm -f "/run/$(ns "$id" client)-dnsmasq.pid" "/run/$(ns "$id" client)-dnsmasq.conf" \
    "/run/$(ns "$id" client)-dnsmasq.log"
}

# A random share of the echo requests reaching a router is dropped there: that hop and every hop
# behind it lose them. `loss` drops ICMP echo requests, `loss6` ICMPv6 ones.
drop() {
  local id=$1 node=$2 pct=$3 family=$4 request=$5 rule
  rule="numgen random mod 100 < $pct drop"
  [ "$pct" -lt 100 ] || rule=drop
  in_ns "$(ns "$id" "$node")" nft -f - <<NFT
table $family zelklab${family#ip} {
  chain pre {
    type filter hook prerouting priority -300; policy accept;
    $request $rule
  }
}
NFT
}
loss() { drop "$1" "$2" "$3" ip "icmp type echo-request"; }
loss6() { drop "$1" "$2" "$3" ip6 "icmpv6 type echo-request"; }

# A target behind ROUTER that no hop ever answers for: the router drops every echo request to it, so
# not even a time exceeded comes back.
silence() {
  local id=$1 node=$2 target=$3
  in_ns "$(ns "$id" "$node")" nft -f - <<NFT
table ip zelklabsilent {
  chain pre {
    type filter hook prerouting priority -300; policy accept;
    ip daddr $target icmp type echo-request drop
  }
}
NFT
}

# Whether this machine lets the lab exist: root and network namespaces.
usable() {
  [ "$(id -u)" -eq 0 ] || return 1
  local probe
  probe="zelklab-probe-$$"
  ip netns add "$probe" 2>/dev/null || return 1
  ip netns del "$probe"
}

case "${1:-}" in
  usable) usable ;;
  up) up "$2" ;;
  down) down "$2" ;;
  loss) loss "$2" "$3" "$4" ;;
  loss6) loss6 "$2" "$3" "$4" ;;
  silence) silence "$2" "$3" "$4" ;;
  ns) ns "$2" "$3" ;;
  *) echo "usage: $0 usable | up ID | down ID | loss ID ROUTER PERCENT | loss6 ID ROUTER PERCENT | silence ID ROUTER ADDRESS | ns ID NAME" >&2
     exit 2 ;;
esac
