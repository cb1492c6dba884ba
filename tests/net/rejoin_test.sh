#!/usr/bin/env bash
# Coming back to a running match and watching it, end to end: headless
# machines in step with the wall clock, each its own process.
# Usage: rejoin_test.sh BINARY WORK_DIR CASE
# Cases (two network namespaces, a plain link; exit 77 where the machine
# cannot make them):
#   link_cut  the guest's link is cut for 10 s mid-battle (nftables); it times
#             out, comes back with the same command, catches up, plays on
#   killed    the guest's process is killed mid-battle and started again
#   three     three machines, machine 3's link is cut and it comes back
# On loopback:
#   watchers  one watcher from the start, one that comes mid-match
# Every machine's trace and recording equal the others' and a headless replay
# of the host's recording.
set -euo pipefail
binary=$(realpath "$1")
work=$2
case_name=$3
here=$(dirname "$(realpath "$0")")
source "$here/lossy_link.sh"
source "$here/online_machines.sh"
rm -rf "$work"
mkdir -p "$work"
limit_s=150

in_namespaces() {
    local reason rc=0
    reason=$(plain_link_possible) || rc=$?
    if [ "$rc" -eq 2 ]; then
        echo "FAIL: the $case_name case needs what ./test installs: $reason" >&2
        exit 1
    fi
    if [ "$rc" -ne 0 ]; then
        echo "SKIPPED: the $case_name case needs root and network namespaces: $reason"
        exit 77
    fi
    plain_link_up
}

# run_in SIDE NAME ARGS...: starts the game in namespace SIDE (a or b, "" for
# this machine) in $work/NAME; its process id is left in $work/NAME/pid.txt.
run_in() {
    local side=$1 name=$2
    shift 2
    mkdir -p "$work/$name"
    local wrap=()
    [ -n "$side" ] && wrap=(ip netns exec "bkt$side$$")
    (cd "$work/$name" && rc=0 && "${wrap[@]}" timeout $limit_s "$binary" --headless --wall-clock \
        --trace t.jsonl --record r.rec "$@" 2>err.txt || rc=$?; echo $rc >code.txt) &
    pids+=($!)
}

# host SIDE ARGS...: the host in $work/m1, at the address machine a has.
host() {
    local side=$1
    shift
    mkdir -p "$work/m1"
    printf '12.5\r\n' >"$work/m1/BKTSav.dat"
    run_in "$side" m1 --host --port 0 --seed 7 --verbose "$@"
    wait_for_join_line "$work/m1/err.txt" "$work/m1/code.txt" || fail "the host never said how to join"
}

wait_said() {  # wait_said NAME TEXT SECONDS
    for _ in $(seq $(($3 * 10))); do
        grep -qF -- "$2" "$work/$1/err.txt" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "$1 did not say within $3 s: $2"
}

# The link of namespace b drops every datagram, both ways, or carries again.
cut_b() {
    ip netns exec "bktb$$" nft add table inet bktcut
    ip netns exec "bktb$$" nft add chain inet bktcut in '{ type filter hook input priority 0; }'
    ip netns exec "bktb$$" nft add chain inet bktcut out '{ type filter hook output priority 0; }'
    ip netns exec "bktb$$" nft add rule inet bktcut in meta l4proto udp drop
    ip netns exec "bktb$$" nft add rule inet bktcut out meta l4proto udp ip daddr "$addr_a" drop
}
mend_b() { ip netns exec "bktb$$" nft delete table inet bktcut; }

# expect_whole_match NAME...: their traces and recordings are the host's, and
# so is a headless replay of the host's recording.
expect_whole_match() {
    local m
    for m in "$@"; do
        expect_same m1/t.jsonl "$m/t.jsonl"
        expect_same m1/r.rec "$m/r.rec"
    done
    replay m1
    sed 's/,"stored":false}$/}/' "$work/m1-replay/t.jsonl" >"$work/replayed.jsonl"
    expect_same m1/t.jsonl replayed.jsonl
}

# The guest's command, the same both times: its keys before it comes back
# fall in the past it replays; those after are played.
guest_keys='at 5s "p" at 9s "l" at 38s "p" at 41s up at 43s "l"'
host_keys="$into_battle at 5s \"1\" at 9s \"w\" at 14s \"q\" at 24s \"w\" at 36s \"q\" at 42s \"1\""

# expect_back NAME: NAME came back as machine 2 and its keys after that count.
expect_back() {
    expect_code m1 3
    expect_code "$1" 3
    expect_said m1 "machine $2 has left the match"
    expect_said m1 "machine $2 is back"
    expect_said "$1" "caught up with the match"
    expect_said "$1" "this machine is back in the match, as machine $2"
    grep -q 'at 4[1-9][0-9]*ns up' "$work/m1/r.rec" || fail "the key after coming back is not in the match"
    grep -q 'at 9[0-9]*ns "l"' "$work/m1/r.rec" || fail "the key before leaving is not in the match"
}

case "$case_name" in
    link_cut)
        in_namespaces
        host a --host 2 --max-time 50 --keys "$host_keys"
        run_in b m2 --join "$addr_a:$port" "$code" --keys "$guest_keys"
        wait_said m1 "2 of 2 machines are in" 10
        sleep 12
        cut_b
        wait_said m2 "lost the connection to the host" 15
        wait_said m1 "machine 2 has left the match" 10
        sleep 3
        mend_b
        run_in b m2-again --join "$addr_a:$port" "$code" --keys "$guest_keys"
        wait_all
        expect_code m2 10
        expect_back m2-again 2
        expect_whole_match m2-again
        ;;
    killed)
        in_namespaces
        host a --host 2 --max-time 50 --keys "$host_keys"
        run_in b m2 --join "$addr_a:$port" "$code" --keys "$guest_keys"
        wait_said m1 "2 of 2 machines are in" 10
        sleep 12
        for pid in $(ip netns pids "bktb$$"); do
            [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = boundarium ] && kill -KILL "$pid"
        done
        wait_said m1 "machine 2 has left the match" 15
        run_in b m2-again --join "$addr_a:$port" "$code" --keys "$guest_keys"
        wait_all
        expect_back m2-again 2
        expect_whole_match m2-again
        ;;
    three)
        in_namespaces
        host a --host 3 --max-time 50 --keys "$host_keys"
        run_in a m2 --join "$addr_a:$port" "$code" --keys 'at 6s "k" at 20s down at 40s "k"'
        wait_said m1 "2 of 3 machines are in" 10
        run_in b m3 --join "$addr_a:$port" "$code" --keys "$guest_keys"
        wait_said m1 "3 of 3 machines are in" 10
        sleep 12
        cut_b
        wait_said m3 "lost the connection to the host" 15
        wait_said m1 "machine 3 has left the match" 10
        mend_b
        run_in b m3-again --join "$addr_a:$port" "$code" --keys "$guest_keys"
        wait_all
        expect_code m2 3
        expect_said m2 "machine 3 is back"
        expect_back m3-again 3
        expect_whole_match m2 m3-again
        ;;
    watchers)
        host "" --host 2 --max-time 40 --keys "$host_keys"
        run_in "" early --watch "127.0.0.1:$port" "$code"
        wait_said m1 "1 watching" 10
        run_in "" m2 --join "127.0.0.1:$port" "$code" --keys 'at 6s "p" at 20s "l" at 30s up'
        wait_said m1 "2 of 2 machines are in" 10
        sleep 15
        run_in "" late --watch "127.0.0.1:$port" "$code"
        wait_said m1 "2 watching" 10
        wait_all
        expect_code early 3
        expect_code late 3
        expect_said m2 "2 watching"
        expect_said late "caught up with the match"
        # The late watcher came when the match was well under way.
        grep -q 'caught up with the match: [1-9][0-9]\.[0-9] s' "$work/late/err.txt" ||
            fail "the late watcher did not come mid-match"
        expect_whole_match m2 early late
        ;;
    *) fail "no such case" ;;
esac
echo "ok ($case_name)"
