#!/usr/bin/env bash
# Joining from another machine as the host tells it: two machines in network
# namespaces, each named `vm` with that name resolving to 127.0.0.1 (a private
# /etc/hosts and hostname, as many desktops have). The host's first printed
# command, typed on the other machine, joins; so does its code in small
# letters without the dash. The host never offers its loopback name; a guest
# that joins by that name is told it is its own machine's; a code of the
# wrong length is refused before connecting.
# Usage: join_from_elsewhere_test.sh BINARY WORK_DIR. Exit 77 (skipped) where
# the machine cannot make network namespaces.
set -euo pipefail
binary=$(realpath "$1")
work=$2
here=$(dirname "$(realpath "$0")")
source "$here/lossy_link.sh"
source "$here/join_line.sh"
reason=$(plain_link_possible) || {
    rc=$?
    [ "$rc" -eq 2 ] && { echo "FAIL: needs what ./test installs: $reason" >&2; exit 1; }
    echo "SKIPPED: needs root and network namespaces: $reason"
    exit 77
}
rm -rf "$work"
mkdir -p "$work/a" "$work/b" "$work/c" "$work/d" "$work/e"
plain_link_up
printf '127.0.0.1 localhost vm\n' >"$work/hosts"

fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*/err.txt; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
    exit 1
}

# as_vm SIDE COMMAND...: runs COMMAND on machine SIDE named vm, which its
# own /etc/hosts resolves to loopback; the bind mount and the name live only
# in the command's own mount and host-name namespaces.
as_vm() {
    local side=$1
    shift
    "in_$side" unshare --mount --uts sh -c \
        'mount --bind "$0" /etc/hosts && hostname vm && exec "$@"' "$work/hosts" "$@"
}
# Makes sure the machines really are named as the test says.
[ "$(as_vm b getent hosts vm | awk '{print $1}')" = 127.0.0.1 ] || fail "vm does not resolve to loopback"

into_battle='"n" enter enter enter enter'
printf '12.5\r\n' >"$work/a/BKTSav.dat"
(cd "$work/a" && rc=0 && as_vm a timeout 100 "$binary" --headless --host 3 --port 0 --seed 3 \
    --max-time 20 --trace t.jsonl --keys "$into_battle at 6s \"1\" at 9s \"w\"" \
    2>err.txt || rc=$?; echo $rc >code.txt) &
host_pid=$!
wait_for_join_line "$work/a/err.txt" "$work/a/code.txt" || fail "the host never said how to join"
! grep -q -- "--join vm:" "$work/a/err.txt" || fail "the host offered its loopback name"
printed=$(grep -m1 -- "--join " "$work/a/err.txt" | sed 's/^ *//')
[[ "$printed" == "boundarium --join $addr_a:$port "?????-????? ]] ||
    fail "the first command is not the host's network address: $printed"

# Wrong ways first, while the host waits: the loopback name, a wrong length.
wrong_rc=0
(cd "$work/c" && as_vm b timeout 30 "$binary" --headless --join "vm:$port" "$code" 2>err.txt) ||
    wrong_rc=$?
[ "$wrong_rc" = 13 ] || fail "a join to the loopback name ended with $wrong_rc, not 13"
grep -qF "vm is this machine's own name here: use the host's address" "$work/c/err.txt" ||
    fail "the guest was not told vm is its own name"
wrong_rc=0
(cd "$work/d" && in_b timeout 30 "$binary" --headless --join "$addr_a:$port" WRONGCODE 2>err.txt) ||
    wrong_rc=$?
[ "$wrong_rc" = 2 ] || fail "a code of nine letters ended with $wrong_rc, not 2"
grep -qi "code" "$work/d/err.txt" || fail "a code of nine letters was not said to be wrong"

# The printed command verbatim (the program's own path for its name), and
# the code in small letters without its dash.
read -r -a typed <<<"${printed#boundarium }"
small=$(tr -d - <<<"$code" | tr 'A-Z' 'a-z')
(cd "$work/b" && rc=0 && as_vm b timeout 100 "$binary" "${typed[@]}" --headless --trace t.jsonl \
    --keys "at 7s \"p\"" 2>err.txt || rc=$?; echo $rc >code.txt) &
guest_pid=$!
(cd "$work/e" && rc=0 && as_vm b timeout 100 "$binary" --join "$addr_a:$port" "$small" --headless \
    --trace t.jsonl 2>err.txt || rc=$?; echo $rc >code.txt) &
small_pid=$!
wait "$host_pid" "$guest_pid" "$small_pid" || true
# Each ends at the host's time limit (3).
for side in a b e; do
    [ "$(cat "$work/$side/code.txt")" = 3 ] || fail "machine $side ended with $(cat "$work/$side/code.txt")"
done
cmp -s "$work/a/t.jsonl" "$work/b/t.jsonl" || fail "the traces of the host and the guest differ"
cmp -s "$work/a/t.jsonl" "$work/e/t.jsonl" || fail "the traces of the host and the small-letter guest differ"
echo "ok: the printed command joined from the other machine; a small-letter code joined;" \
    "the loopback name and a wrong length were said"
