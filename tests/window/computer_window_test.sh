#!/usr/bin/env bash
# A battle in the window under a private X server in which the computer plays
# 1P at level 3: the person passes the screens, types 1P's keys in bursts
# during the battle (which it must ignore) and ends the game with Esc. The
# window's recording replays headless without --computer to the same trace and
# final screen; and the person's keys alone (the recording without 1P's keys,
# as a script) played headless with --computer 1P give that very trace too:
# the computer decided in the window as it decides headless.
#
# Usage: computer_window_test.sh path/to/boundarium
# Needs Xvfb and xdotool. On failure the run's files are kept in the current
# folder under computer_window_test_*.
set -uo pipefail

kept_prefix=computer_window_test
kept_files=("*.rec" "*.jsonl" "*.png" "*.err" "*.keys")
source "$(dirname "${BASH_SOURCE[0]}")/window_test_start.sh"

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
start_private_x_server 1024x768 || fail "no private X server"
export SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0
cd "$work" || fail "no temp folder"

# ---- The battle in the window, recorded ------------------------------------------
printf '163.8\r\n' >BKTSav.dat
"$binary" --computer 1P --computer-level 3 --record match.rec --trace window.jsonl \
    --screenshot window.png </dev/null >window.out 2>window.err &
game_pid=$!
find_window
xdotool type --delay 80 "n"
xdotool key --delay 80 Return
wait_for_trace window.jsonl "$(stage title_screen)" 1 20 "title screen"
xdotool key --delay 80 Return
sleep 1
# 99 kills to win: the battle goes on until Esc.
xdotool key --delay 80 Left Return
wait_for_trace window.jsonl "$(stage battle_setup)" 1 20 "BATTLE START!"
xdotool key --delay 80 Return
wait_for_trace window.jsonl "$(stage frame_loop)" 1 20 "battle"
for burst in 1 2 3 4 5; do
    xdotool type --delay 5 "wwqq11w"
    sleep 0.6
done
wait_for_trace window.jsonl '"event":"death"' 1 30 "a kill by the computer"
xdotool key --delay 80 Escape
wait_for_game_end 20 "Esc in the battle"
[ "$code" -eq 0 ] || fail "the game ended with exit code $code (want 0)"
actions=$(count_in_trace window.jsonl '"event":"action","t":[0-9.e+-]*,"fighter":1,')
[ "$actions" -ge 3 ] || fail "the computer's 1P acted $actions times (want 3 or more)"
echo "ok: a battle in the window with the computer as 1P ($actions actions, a kill), recorded"

# ---- The recording replays without the computer -----------------------------------
same_apart_from_the_save() {
    [ "$(grep -c ',"stored":false}$' "$2")" -eq 1 ] || return 1
    sed 's/,"stored":false}$/}/' "$2" | cmp -s "$1" -
}
mkdir replay
cp match.rec replay/
(cd replay && "$binary" --headless --replay match.rec --trace ../replay.jsonl \
    --screenshot ../replay.png >../replay.out 2>../replay.err)
code=$?
[ "$code" -eq 0 ] || fail "the headless replay ended with exit code $code (want 0)"
same_apart_from_the_save window.jsonl replay.jsonl ||
    fail "the replay's trace differs from the window's: $(diff window.jsonl replay.jsonl | head -6)"
cmp -s window.png replay.png || fail "the replay's final screen differs from the window's"
echo "ok: the recording replays headless without --computer to the same trace and screen"

# ---- The person's keys alone, with the computer, headless -------------------------
seed=$(sed -n 's/^seed \([0-9]*\)$/\1/p' match.rec)
[ -n "$seed" ] || fail "the recording holds no seed"
grep -v -e '^seed ' -e '^settings ' -e '^#' -e '^at [0-9]*ns "[1qw]"$' match.rec >person.keys
grep -q '"[1qw]"' person.keys && fail "the person's keys hold a 1P key: $(grep '"[1qw]"' person.keys | head -3)"
mkdir headless
printf '163.8\r\n' >headless/BKTSav.dat
(cd headless && "$binary" --headless --seed "$seed" --computer 1P --computer-level 3 \
    --script ../person.keys --trace ../headless.jsonl --screenshot ../headless.png \
    >../headless.out 2>../headless.err)
code=$?
[ "$code" -eq 0 ] || fail "the headless run with the computer ended with exit code $code (want 0)"
cmp -s window.jsonl headless.jsonl ||
    fail "headless, the computer played otherwise: $(diff window.jsonl headless.jsonl | head -6)"
cmp -s window.png headless.png || fail "headless, the computer's battle ends on another screen"
echo "ok: headless with --computer and the person's keys alone: the window's very trace and screen"
echo "PASS"
