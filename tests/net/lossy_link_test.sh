#!/usr/bin/env bash
# Online play over a real delayed, jittery and lossy link: two machines in
# network namespaces, 40 +- 20 ms each way (vde2's wirefilter) and 2 % of UDP
# lost on arrival (nftables), play a battle of 60 virtual seconds in step with
# the wall clock. Their traces and recordings are the same.
# Usage: lossy_link_test.sh BINARY WORK_DIR. Exit 77 (skipped) where the
# machine cannot make the link: not root, no namespaces, no vde2.
set -euo pipefail
binary=$(realpath "$1")
work=$2
here=$(dirname "$(realpath "$0")")
source "$here/lossy_link.sh"
source "$here/join_line.sh"
need_lossy_link "the lossy link test"
rm -rf "$work"
mkdir -p "$work/a" "$work/b"
lossy_link_up 40 20 2

fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*/err.txt; do echo "--- $f" >&2; cat "$f" >&2; done
    exit 1
}

printf '12.5\r\n' >"$work/a/BKTSav.dat"
into_battle='"n" enter enter enter enter'
(cd "$work/a" && rc=0 && in_a timeout 150 "$binary" --headless --host --port 0 --seed 11 --wall-clock \
    --verbose --max-time 66 --trace t.jsonl --record r.rec \
    --keys "$into_battle at 5s \"1\" at 9s \"w\" at 20s \"q\" at 31s \"q\" at 40s \"w\" at 52s \"q\"" \
    2>err.txt || rc=$?; echo $rc >code.txt) &
host_pid=$!
wait_for_join_line "$work/a/err.txt" "$work/a/code.txt" || fail "the host never said how to join"
(cd "$work/b" && rc=0 && in_b timeout 150 "$binary" --headless --join "$addr_a:$port" "$code" \
    --wall-clock --verbose --trace t.jsonl --record r.rec \
    --keys "at 5s \"p\" at 12s \"l\" at 20s \"p\" at 33s \"k\" at 45s \"l\" at 50s \"p\"" \
    2>err.txt || rc=$?; echo $rc >code.txt) &
guest_pid=$!
wait "$host_pid" "$guest_pid" || true

for side in a b; do
    [ "$(cat "$work/$side/code.txt")" = 3 ] || fail "machine $side ended with $(cat "$work/$side/code.txt")"
done
cmp -s "$work/a/t.jsonl" "$work/b/t.jsonl" || fail "the traces differ"
cmp -s "$work/a/r.rec" "$work/b/r.rec" || fail "the recordings differ"
battle_s=$(grep '"event":"world_update"' "$work/a/t.jsonl" | sed -n '1p;$p' |
    sed 's/.*"t":\([0-9.]*\).*/\1/' | paste -sd' ' | awk '{print int($2 - $1)}')
[ "$battle_s" -ge 60 ] || fail "the battle lasted only $battle_s virtual seconds"
grep -h "input delay\|waited" "$work/a/err.txt" "$work/b/err.txt"
echo "ok: ${battle_s} s of battle over 40+-20 ms each way and 2 % loss, traces identical"
