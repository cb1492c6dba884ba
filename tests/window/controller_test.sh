#!/usr/bin/env bash
# Game controllers in the window under a private X server, without hardware:
# SDL's virtual joysticks, attached in the game's process by the test-only
# controller script (BKT_TEST_CONTROLLER_SCRIPT). Two controllers plugged in
# before the start answer the sound question ("n" from B, Enter from Start),
# pass the title, set 99 kills on the menu and pass "BATTLE START!", and move
# and fire fighters 1 and 2; the stick moves too; a held button repeats; a controller pulled out
# mid-battle frees its set for the next one plugged in; Back alone does
# nothing and Back+Start is Esc. The run is recorded, and the recording's
# headless replay gives the same trace.
#
# Usage: controller_test.sh path/to/boundarium
# Needs Xvfb. On failure the run's files are kept in the current folder under
# controller_test_*.
set -uo pipefail

kept_prefix=controller_test
kept_files=("*.rec" "*.jsonl" "*.err" "pads.txt")
source "$(dirname "${BASH_SOURCE[0]}")/window_test_start.sh"

command -v Xvfb >/dev/null || fail "Xvfb is not installed"
start_private_x_server 1024x768 || fail "no private X server"
export SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0
cd "$work" || fail "no temp folder"

# pad LINE...: hands lines to the game's controller script; the window reads
# it every 20 ms, so a press and its release need a moment between them.
pad() {
    local line
    for line in "$@"; do
        echo "$line" >>pads.txt
        sleep 0.15
    done
}
# tap N BUTTON: a short press.
tap() { pad "press $1 $2" "release $1 $2"; }

printf '12.5\r\n' >BKTSav.dat
printf 'attach\nattach\n' >pads.txt  # both plugged in before the game starts
BKT_TEST_CONTROLLER_SCRIPT="$work/pads.txt" "$binary" --record game.rec --trace game.jsonl \
    </dev/null >game.out 2>game.err &
game_pid=$!
wait_for_trace game.jsonl "$(stage start_up)" 1 30 "the start"
sleep 1
tap 0 b      # "n": no sound
tap 1 start  # Enter
wait_for_trace game.jsonl "$(stage title_screen)" 1 20 "the title after B and Start"
# The set-up menu polls the keyboard, so its stage line may wait in the
# trace's buffer: it is given a moment instead. The second controller's fire
# is the left arrow, which takes the kills to win from 1 round to 99, so that
# no hit ends the match.
tap 1 start
sleep 1
tap 1 a
tap 0 start
wait_for_trace game.jsonl "$(stage battle_setup)" 1 20 "BATTLE START! after Start"
tap 0 start
wait_for_trace game.jsonl "$(stage frame_loop)" 1 20 "the battle"
sleep 0.3

# The battle's trace is written in blocks, so the keys are checked once the
# game has ended. The first controller plays 1P (1 q w), the second 2P (the
# arrows): D-pad up, A, the stick down.
tap 0 up
tap 1 a
pad "stick 0 30000" "stick 0 0"
# A held button repeats: after about half a second, then about 20 a second.
pad "press 1 a"
sleep 1.5
pad "release 1 a"
# Pulled out mid-battle, controller 0 frees 1P's set; the next one plugged in
# (controller 2) takes it at once.
pad "detach 0" "attach"
tap 2 down
# Back alone gives nothing; Back and Start together are Esc.
tap 1 back
sleep 0.5
game_running || fail "Back alone ended the game"
pad "press 2 back" "press 2 start"
wait_for_game_end 20 "Back+Start"
[ "$code" -eq 0 ] || fail "the game ended with exit code $code (want 0)"
[ "$(count_in_trace game.jsonl '"event":"tone"')" -eq 0 ] || fail "B's \"n\" did not turn the sound off"

# The battle's keys, in order, and the actions they gave.
battle_keys=$(sed -n '/"name":"frame_loop"/,$p' game.jsonl | grep -o '"key":"[^"]*"' |
    sed 's/"key":"\(.*\)"/\1/' | tr '\n' ' ')
[[ "$battle_keys" =~ ^1\ left\ q\ (left\ ){8,}q\ esc\ $ ]] ||
    fail "the battle's keys were: $battle_keys(want 1 left q, left held, q, esc)"
for action in '"fighter":1,"kind":"up"' '"fighter":2,"kind":"fire"' '"fighter":1,"kind":"down"'; do
    [ "$(count_in_trace game.jsonl "$action")" -ge 1 ] || fail "no action $action"
done
held=$(($(echo "$battle_keys" | grep -o left | wc -l) - 1))
first_gap=$(sed -n '/"name":"frame_loop"/,$p' game.jsonl | grep -o '"t":[0-9.]*,"key":"left"' |
    sed -n '2,3p' |
    sed 's/"t":\([0-9.]*\),.*/\1/' | awk 'NR == 1 { a = $1 } NR == 2 { printf "%.3f", $1 - a }')
awk -v g="$first_gap" 'BEGIN { exit !(g >= 0.35 && g <= 0.8) }' ||
    fail "the first repeat came $first_gap s after the press (want about 0.5 s)"
echo "ok: controllers answer the questions, move and fire 1P and 2P; A held 1.5 s gave" \
    "$held keys, the first repeat after $first_gap s"
echo "ok: a controller pulled out and another plugged in mid-battle plays 1P"
echo "ok: Back alone does nothing, Back+Start ends the game"

# The controllers' keys are recorded as any key: the replay is the same match.
"$binary" --headless --replay game.rec --trace replay.jsonl >replay.out 2>replay.err
code=$?
[ "$code" -eq 0 ] || fail "the replay ended with exit code $code (want 0)"
sed 's/,"stored":false}$/}/' replay.jsonl | cmp -s game.jsonl - ||
    fail "the replay's trace differs: $(diff game.jsonl replay.jsonl | head -6)"
echo "ok: the recording replays to the same trace"
echo "PASS"
