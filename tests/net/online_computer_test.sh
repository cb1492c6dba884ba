#!/usr/bin/env bash
# An online match with computer players, headless on loopback: the host has
# the computer play 2P and 4P of match mode 3, its person plays 1P and the
# guest's person 3P. The computer's keys travel as the host's: both machines
# have the same trace and recording, the computer's fighters act, the guest's
# person's key on a computer's set is not taken, and the guest's recording
# replays without --computer to that trace. A guest that
# asks for computer players is refused: the host decides them.
# Usage: online_computer_test.sh BINARY WORK_DIR
set -euo pipefail
binary=$(realpath "$1")
work=$2
rm -rf "$work"
mkdir -p "$work"
# Every process is bounded: a hang fails the test instead of stopping ./test.
limit_s=120
source "$(dirname "$(realpath "$0")")/join_line.sh"

fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*/err.txt; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
    exit 1
}

# Sound off, Enter on the title, match mode 3 (down twice) with 99 kills to win
# (left), Enter on the menu and at " Push Enter".
into_battle='"n" enter enter down wait 100ms down left enter enter'

# ---- A guest may not bring computer players --------------------------------------
mkdir -p "$work/refused"
rc=0
(cd "$work/refused" && timeout $limit_s "$binary" --headless --join 127.0.0.1 ACDEF-GHJKM \
    --computer 2P 2>err.txt) || rc=$?
[ "$rc" = 2 ] || fail "a guest with --computer ended with $rc, not 2"
grep -q "the host chooses the computer players" "$work/refused/err.txt" ||
    fail "the refused guest did not say why: $(cat "$work/refused/err.txt")"

# ---- The match --------------------------------------------------------------------
mkdir -p "$work/m1" "$work/m2"
printf '12.5\r\n' >"$work/m1/BKTSav.dat"
(cd "$work/m1" && rc=0 && timeout $limit_s "$binary" --headless --host --port 0 --seed 7 \
    --computer 2P,4P --computer-level 3 --trace t.jsonl --record r.rec --max-time 40 --verbose \
    --keys "$into_battle at 5s \"1\" at 7s \"w\" at 11s \"q\" at 25s esc" 2>err.txt ||
    rc=$?; echo $rc >code.txt) &
host_pid=$!
wait_for_join_line "$work/m1/err.txt" "$work/m1/code.txt" || fail "the host never said how to join"
(cd "$work/m2" && rc=0 && timeout $limit_s "$binary" --headless --join "127.0.0.1:$port" \
    "$code" --trace t.jsonl --record r.rec --keys 'at 6s "p" at 8s "k" at 9.123s "dddddddddd" at 12s "l"' \
    2>err.txt || rc=$?; echo $rc >code.txt) &
guest_pid=$!
wait "$host_pid" || true
wait "$guest_pid" || true
for m in m1 m2; do
    [ "$(cat "$work/$m/code.txt")" = 0 ] || fail "$m ended with $(cat "$work/$m/code.txt"), not 0"
done
cmp -s "$work/m1/t.jsonl" "$work/m2/t.jsonl" || fail "the two machines' traces differ"
cmp -s "$work/m1/r.rec" "$work/m2/r.rec" || fail "the two machines' recordings differ"
grep -q '"match_mode":3' "$work/m1/t.jsonl" || fail "the battle was not in match mode 3"
# 2P of match mode 3 is fighter 4, 4P fighter 2; the people's are 1 and 3.
for fighter in 4 2 1 3; do
    grep -q "\"event\":\"action\",\"t\":[0-9.e+-]*,\"fighter\":$fighter," "$work/m1/t.jsonl" ||
        fail "fighter $fighter never acted"
done
grep -q '"op":"write"' "$work/m1/t.jsonl" || fail "Esc did not end the game with a save"
# The guest's ten "d" (2P's up, which the host's computer plays) never went
# in: around their time the match holds only the computer's own, one a world
# update at most.
delay_ms=$(sed -n 's/.*input delay D = \([0-9]*\) ms.*/\1/p' "$work/m1/err.txt")
[ -n "$delay_ms" ] || fail "the host did not say its input delay"
burst=$(awk -v from=$(((9123 + delay_ms) * 1000000)) -v to=$(((9123 + delay_ms + 50) * 1000000)) '
    $3 == "\"d\"" { t = $2; sub(/ns$/, "", t); if (t + 0 >= from && t + 0 <= to) n++ }
    END { print n + 0 }' "$work/m1/r.rec")
[ "$burst" -lt 5 ] || fail "the guest's keys on a computer's set went into the match ($burst)"

# ---- The guest's recording replays without the computer ---------------------------
mkdir -p "$work/replay"
(cd "$work/replay" && timeout $limit_s "$binary" --headless --replay ../m2/r.rec \
    --trace t.jsonl 2>err.txt) || true
sed 's/,"stored":false}$/}/' "$work/replay/t.jsonl" >"$work/replayed.jsonl"
cmp -s "$work/m1/t.jsonl" "$work/replayed.jsonl" || fail "the replay's trace differs"
echo "ok (online with computer players)"
