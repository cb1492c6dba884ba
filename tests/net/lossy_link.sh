# Links between two network namespaces, for the online-play tests and the
# benchmark: a delayed, jittery, lossy one, or a plain one. Source it, then:
#   lossy_link_up DELAY_MS JITTER_MS LOSS_PERCENT   (sets link_a, link_b, addr_a, addr_b)
#   plain_link_up                                    (the same, with nothing in between)
#   in_a COMMAND... / in_b COMMAND...               (runs a command in either machine)
#   lossy_link_down                                  (takes either link down; also run
#                                                     by the EXIT trap)
# Machine a (10.77.0.1) and machine b (10.77.0.2) each have a veth into a
# third namespace, where each veth's bridge holds a tap; vde_switch (a hub)
# and wirefilter join the two taps and delay every frame both ways by
# DELAY_MS +- JITTER_MS. Each machine drops LOSS_PERCENT of the UDP it gets
# (nftables). The plain link is one veth pair from machine a to machine b.
# Names carry the shell's process id, so runs side by side do not meet.
# The lossy link needs root, network namespaces, nftables, /dev/net/tun and
# vde2; the plain one root, network namespaces and nftables.

# Each says why not and returns 1 where the machine cannot make the link, 2
# where a package that ./test installs is missing (a fault, not a skip).
plain_link_possible() {
    [ "$(id -u)" -eq 0 ] || { echo "not root"; return 1; }
    command -v nft >/dev/null || { echo "nftables is not installed"; return 2; }
    local probe="bktprobe$$"
    ip netns add "$probe" 2>/dev/null || { echo "cannot make network namespaces"; return 1; }
    ip netns delete "$probe"
}

lossy_link_possible() {
    plain_link_possible || return
    command -v vde_switch >/dev/null && command -v wirefilter >/dev/null ||
        { echo "vde2 (vde_switch, wirefilter) is not installed"; return 2; }
    [ -c /dev/net/tun ] || { echo "no /dev/net/tun"; return 1; }
}

# need_lossy_link WHAT: goes on where the lossy link can be made; otherwise
# exits 77 (skipped) where the machine cannot make it, 1 where a package is
# missing.
need_lossy_link() {
    local reason rc=0
    reason=$(lossy_link_possible) || rc=$?
    [ "$rc" -eq 0 ] && return 0
    if [ "$rc" -eq 2 ]; then
        echo "FAIL: $1 needs what ./test installs: $reason" >&2
        exit 1
    fi
    echo "SKIPPED: $1 needs root, network namespaces and /dev/net/tun: $reason"
    exit 77
}

# Names the two machines (and, for the lossy link, the namespace between
# them) and makes them, each with its loopback up and without IPv6: the
# machines talk IPv4, and an IPv6 link-local address that turns from
# tentative to usable a second after the link is up is a change of network
# to Chromium, which then fails the page loads in flight.
link_machines_add() {
    local id=$$
    link_a="bkta$id"
    link_b="bktb$id"
    link_mid="${1:+bktm$id}"
    link_dir=$(mktemp -d)
    addr_a=10.77.0.1
    addr_b=10.77.0.2
    trap lossy_link_down EXIT
    local ns
    for ns in "$link_a" "$link_b" $link_mid; do
        ip netns add "$ns"
        ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 \
            net.ipv6.conf.default.disable_ipv6=1
        ip -n "$ns" link set lo up
    done
}

# Machine SIDE (a or b) takes its address on its veth, va<SIDE><pid>, and
# its default route out through it: Chromium's WebRTC offers as a candidate
# only the address its default route leaves from, and with no default route
# it offers none. The machines have no name server, so a name looked up
# (Python's HTTP server looks up its own address's) fails at once instead
# of waiting out the host's name server, which the route seems to reach.
link_machine_address() {
    local side=$1 ns="bkt$1$$"
    ip -n "$ns" addr add "10.77.0.$([ "$side" = a ] && echo 1 || echo 2)/24" dev "va$side$$"
    ip -n "$ns" link set "va$side$$" up
    ip -n "$ns" route add default dev "va$side$$"
    ip netns exec "$ns" nft add table inet bktnames
    ip netns exec "$ns" nft add chain inet bktnames out '{ type filter hook output priority 0; }'
    ip netns exec "$ns" nft add rule inet bktnames out meta l4proto '{ tcp, udp }' th dport 53 reject
}

lossy_link_up() {
    local delay_ms=$1 jitter_ms=$2 loss=$3
    local id=$$
    link_machines_add with_mid
    local side
    for side in a b; do
        local ns="bkt$side$id"
        ip link add "va$side$id" type veth peer name "vm$side$id"
        ip link set "va$side$id" netns "$ns"
        ip link set "vm$side$id" netns "$link_mid"
        link_machine_address "$side"
        ip -n "$link_mid" link add "br$side$id" type bridge
        ip -n "$link_mid" tuntap add "tp$side$id" mode tap
        ip -n "$link_mid" link set "vm$side$id" master "br$side$id"
        ip -n "$link_mid" link set "tp$side$id" master "br$side$id"
        ip -n "$link_mid" link set "vm$side$id" up
        ip -n "$link_mid" link set "tp$side$id" up
        ip -n "$link_mid" link set "br$side$id" up
        if [ "$loss" != 0 ]; then
            ip netns exec "$ns" nft add table inet bktloss
            ip netns exec "$ns" nft add chain inet bktloss in '{ type filter hook input priority 0; }'
            ip netns exec "$ns" nft add rule inet bktloss in meta l4proto udp numgen random mod 100 \< "$loss" drop
        fi
    done
    # No ARP over the slow link: each side knows the other's address.
    local mac_a mac_b
    mac_a=$(ip -n "$link_a" -o link show "vaa$id" | sed 's/.*link\/ether \([0-9a-f:]*\).*/\1/')
    mac_b=$(ip -n "$link_b" -o link show "vab$id" | sed 's/.*link\/ether \([0-9a-f:]*\).*/\1/')
    ip -n "$link_a" neigh add "$addr_b" lladdr "$mac_b" dev "vaa$id"
    ip -n "$link_b" neigh add "$addr_a" lladdr "$mac_a" dev "vab$id"
    delay_line_up "$link_mid" "$link_dir/line" "tpa$id" "tpb$id" "$delay_ms" "$jitter_ms"
    link_carries
}

# delay_line_up NS FILES TAP_A TAP_B DELAY_MS JITTER_MS: in namespace NS,
# vde_switch (a hub) holds TAP_A and wirefilter joins it to TAP_B, delaying
# every frame both ways by DELAY_MS +- JITTER_MS. Its socket, logs and pid
# files are named FILES.*; delay_line_down FILES stops it.
delay_line_up() {
    local ns=$1 files=$2 tap_a=$3 tap_b=$4 delay_ms=$5 jitter_ms=$6
    ip netns exec "$ns" vde_switch --daemon --hub --tap "$tap_a" --sock "$files.switch" \
        --pidfile "$files.switch.pid" </dev/null >"$files.switch.log" 2>&1
    local delay_arg="$delay_ms"
    [ "$jitter_ms" != 0 ] && delay_arg="$delay_ms+$jitter_ms"
    ip netns exec "$ns" setsid -f sh -c \
        "echo \$\$ >'$files.filter.pid'; sleep infinity | exec wirefilter -v '$files.switch:tap://$tap_b' -d $delay_arg" \
        </dev/null >"$files.filter.log" 2>&1
}

delay_line_down() {
    local file pid
    for file in "$1.filter.pid" "$1.switch.pid"; do
        [ -f "$file" ] && pid=$(cat "$file") && kill "$pid" 2>/dev/null || true
    done
}

plain_link_up() {
    local id=$$
    link_machines_add
    ip link add "vaa$id" type veth peer name "vab$id"
    ip link set "vaa$id" netns "$link_a"
    ip link set "vab$id" netns "$link_b"
    link_machine_address a
    link_machine_address b
    link_carries
}

# The link is up once a datagram comes through and back.
link_carries() {
    ip netns exec "$link_b" python3 -c "
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('$addr_b', 9)); s.settimeout(20)
while True:
    data, peer = s.recvfrom(64); s.sendto(data, peer)
" </dev/null >/dev/null 2>&1 &
    local echo_pid=$!
    if ip netns exec "$link_a" python3 -c "
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.settimeout(0.5)
for _ in range(40):
    s.sendto(b'up?', ('$addr_b', 9))
    try:
        s.recvfrom(64); sys.exit(0)
    except socket.timeout:
        pass
sys.exit(1)
"; then
        kill "$echo_pid" 2>/dev/null || true
        return 0
    fi
    kill "$echo_pid" 2>/dev/null || true
    echo "the link between the namespaces does not carry packets" >&2
    return 1
}

in_a() { ip netns exec "$link_a" "$@"; }
in_b() { ip netns exec "$link_b" "$@"; }

lossy_link_down() {
    [ -n "${link_dir:-}" ] || return 0
    delay_line_down "$link_dir/line"
    # The wirefilter's shell has a sleep of its own in the namespace.
    for ns in "$link_a" "$link_b" $link_mid; do
        link_namespace_emptied "$ns"
        ip netns delete "$ns" 2>/dev/null || true
    done
    rm -rf "$link_dir"
    link_dir=""
}

# Ends every process still in namespace NS and waits for them (5 s, then they
# are killed outright), so that none writes on into what the caller removes.
link_namespace_emptied() {
    local pids
    pids=$(ip netns pids "$1" 2>/dev/null) || return 0
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086 # one process id a word
    kill $pids 2>/dev/null || true
    for _ in $(seq 50); do
        pids=$(ip netns pids "$1" 2>/dev/null) || return 0
        [ -n "$pids" ] || return 0
        sleep 0.1
    done
    # shellcheck disable=SC2086
    kill -KILL $pids 2>/dev/null || true
}
