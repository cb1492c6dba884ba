#!/usr/bin/env bash
# The test internet (test_internet.sh) is what it says: four machines in three
# homes (two behind ordinary routers, one behind a fully-random one) reach the
# meeting point from their router's public address and nothing else; no one
# reaches a home's private address from outside it, nor a router's public
# address unasked; a broadcast stays in its home; the meeting point sees one
# port for one socket's datagrams to three of its ports behind an ordinary
# router and not behind a fully-random one; the home lines delay and lose
# about as set, and a clean internet neither. Two internets side by side do
# not meet, and one whose test fails is taken down all the same.
# Usage: test_internet_test.sh. Exit 77 (skipped) where the machine cannot
# make it: not root, no namespaces, no /dev/net/tun.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/test_internet.sh"
need_internet "the test internet"
# on_machine WHERE COMMAND...: runs COMMAND on the meeting point (WHERE is
# meet) or on machine M of home N (WHERE is N/M); probe_on WHERE ARGUMENTS...
# runs udp_probe.py there.
on_machine() {
    local where=$1
    shift
    if [ "$where" = meet ]; then in_meet "$@"; else in_home "${where%/*}" "${where#*/}" "$@"; fi
}
probe_on() {
    local where=$1
    shift
    on_machine "$where" "$internet_python" "$here/udp_probe.py" "$@"
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# echo_on WHERE PORT...: starts an echo there, out of the shell's jobs
# (internet_down ends it), and waits until it listens.
echo_on() {
    local where=$1
    shift
    (probe_on "$where" echo "$@" 2>/dev/null &)
    for _ in $(seq 200); do
        [ -n "$(on_machine "$where" ss -Hlun "sport = :$1")" ] && return 0
        sleep 0.05
    done
    fail "the echo on $where never listened"
}

# namespaces_of PID: the namespaces an internet made by process PID holds.
namespaces_of() { ip netns list | awk '{print $1}' | grep "^bkt$1-" || true; }

internet_up ordinary:2 fully-random:1 ordinary:1
[ "$(namespaces_of $$ | wc -l)" = 9 ] || fail "not the wan, the meeting point, 3 routers and 4 machines"
for where in meet 1/1 1/2 2/1 3/1; do echo_on "$where" 5001 5002 5003; done

# From each machine, one socket to three of the meeting point's ports: the
# address seen is the router's, and the port is kept or not as the router's
# kind says.
for machine in "1 1 ordinary" "1 2 ordinary" "2 1 fully-random" "3 1 ordinary"; do
    read -r n m kind <<<"$machine"
    seen=$(probe_on "$n/$m" seen "$meet_address" 5001 5002 5003) ||
        fail "machine $m of home $n does not reach the meeting point"
    addresses=$(cut -d: -f1 <<<"$seen" | sort -u)
    [ "$addresses" = "$(router_address "$n")" ] ||
        fail "the meeting point saw machine $m of home $n as $addresses, not its router's address"
    ports=$(cut -d: -f2 <<<"$seen" | sort -u | wc -l)
    if [ "$kind" = ordinary ]; then
        [ "$ports" = 1 ] || fail "home $n's ordinary router gave one socket $ports ports: $seen"
    else
        [ "$ports" -gt 1 ] || fail "home $n's fully-random router kept one port for three destinations"
    fi
done

# Nothing from outside reaches into a home: other homes' machines, the
# meeting point, by private address or by the router's public one; within a
# home, the other machine answers at its private address and a broadcast.
for case in "1/1 192.168.2.11" "1/1 192.168.3.11" "2/1 192.168.1.11" "1/1 $(router_address 2)" \
    "meet 192.168.1.11" "meet $(router_address 1)"; do
    read -r where target <<<"$case"
    heard=$(probe_on "$where" heard "$target" 5001)
    [ -z "$heard" ] || fail "from $where, $target answered (as $heard)"
done
[ "$(probe_on 1/1 heard 192.168.1.12 5001)" = 192.168.1.12 ] ||
    fail "machine 2 of home 1 is not reached on its own LAN"
# (The machine's own echo hears its broadcast too.)
[ "$(probe_on 1/1 heard 255.255.255.255 5001 | paste -sd' ')" = "192.168.1.11 192.168.1.12" ] ||
    fail "a broadcast in home 1 was not answered by its machines alone"

# The lines: 40 +- 20 ms each way to the meeting point and 2 % of UDP lost
# each way, so about 4 % of the round trips. Of 500 sent 6 ms apart: lost
# between 1 and 10 % (20 expected), least round trip over 20 ms, the median
# about 80 or more (a line keeps its frames in order, so a frame can wait for
# a slower one before it).
read -r lost least median <<<"$(probe_on 1/1 rtt "$meet_address" 5001 500 6)"
echo "home 1 to the meeting point: $lost of 500 lost, round trips $least ms at least, $median ms median"
[ "$lost" -ge 5 ] && [ "$lost" -le 50 ] || fail "$lost of 500 round trips lost, not about 4 %"
awk "BEGIN {exit !($least > 20 && $median > 50 && $median < 130)}" ||
    fail "round trips of $least ms at least and $median median, not about 80 ms"

# A second internet beside this one, in a process of its own whose test then
# fails: it works while it stands, and is taken down as it fails.
second_rc=0
bash -c '
    set -euo pipefail
    source "$1/test_internet.sh"
    internet_up --clean ordinary:1 >/dev/null
    (in_meet "$internet_python" "$1/udp_probe.py" echo 5001 2>/dev/null &)
    for _ in $(seq 200); do [ -n "$(in_meet ss -Hlun "sport = :5001")" ] && break; sleep 0.05; done
    [ "$(in_home 1 1 "$internet_python" "$1/udp_probe.py" seen "$meet_address" 5001 | cut -d: -f1)" = \
        "$(router_address 1)" ] || exit 3
    echo "$$" >"$2"
    false  # the failing test
' internet "$here" "$internet_dir/second.pid" || second_rc=$?
[ "$second_rc" = 1 ] || fail "the second internet's test did not get as far as failing ($second_rc)"
second=$(cat "$internet_dir/second.pid")
[ -z "$(namespaces_of "$second")" ] || fail "the failed test left namespaces: $(namespaces_of "$second")"
probe_on 1/1 seen "$meet_address" 5001 >/dev/null ||
    fail "the first internet broke when the second went"

files=$internet_dir
internet_down
[ -z "$(namespaces_of $$)" ] || fail "internet_down left namespaces: $(namespaces_of $$)"
! pgrep -f "$files" >/dev/null || fail "the home lines outlived the internet: $(pgrep -af "$files")"

# A clean internet, two homes of two by default: no delay to speak of, no loss.
internet_up --clean
[ "$(namespaces_of $$ | wc -l)" = 8 ] || fail "the default is not two homes of two machines"
echo_on meet 5001
read -r lost least median <<<"$(probe_on 2/2 rtt "$meet_address" 5001 500 2)"
echo "clean, home 2 to the meeting point: $lost of 500 lost, $median ms median"
[ "$lost" -le 2 ] || fail "$lost of 500 lost on a clean internet"
awk "BEGIN {exit !($median < 20)}" || fail "a median round trip of $median ms on a clean internet"
internet_down
echo "ok: the test internet"
