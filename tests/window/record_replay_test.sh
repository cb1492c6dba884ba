#!/usr/bin/env bash
# A match played in the window under a private X server and recorded: 1P fires
# until a kill, +, - and m are pressed, the winner banner and "Play Again?" are
# answered, a second battle starts and Esc ends the program. The recording is
# then replayed headless, and in the window at four times real time while
# keys are pressed that the replay must ignore. The traces agree event for
# event (the replays' settings write goes nowhere and says so) and the final
# screens pixel for pixel. Esc ends a window replay at once, and a recorded
# run stopped by a signal replays to the same stop.
#
# Usage: record_replay_test.sh path/to/boundarium
# Needs Xvfb and xdotool. On failure the run's files are kept in the current
# folder under record_replay_test_*.
set -uo pipefail

kept_prefix=record_replay_test
kept_files=("*.rec" "*.jsonl" "*.png" "*.err")
source "$(dirname "${BASH_SOURCE[0]}")/window_test_start.sh"

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# ---- A private X server on a display Xvfb picks itself ----------------------------
start_private_x_server 1024x768 || fail "no private X server"
export SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0

cd "$work" || fail "no temp folder"


# ---- The match in the window, recorded -------------------------------------------
printf '12.5\r\n' >BKTSav.dat
"$binary" --record match.rec --trace window.jsonl --screenshot window.png \
    </dev/null >window.out 2>window.err &
game_pid=$!
find_window
xdotool type --delay 80 "n"
xdotool key --delay 80 Return
wait_for_trace window.jsonl "$(stage title_screen)" 1 20 "title screen"
xdotool key --delay 80 Return
sleep 1
xdotool key --delay 80 Return
wait_for_trace window.jsonl "$(stage battle_setup)" 1 20 "BATTLE START!"
xdotool key --delay 80 Return
wait_for_trace window.jsonl "$(stage frame_loop)" 1 20 "battle"

# Faster, slower, the sound on and off, a few moves, then 1P fires until a
# kill ends the match (one kill wins).
xdotool type --delay 150 "+-m1qm"
deadline=$((SECONDS + 90))
while [ "$(count_in_trace window.jsonl '"event":"death"')" -eq 0 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no kill within 90 s of firing"
    game_running || fail "the game ended during the battle"
    xdotool type --delay 60 "w1wq"
done
wait_for_trace window.jsonl "$(stage winner_banner)" 1 20 "winner banner"
xdotool key --delay 80 Return
wait_for_trace window.jsonl "$(stage play_again)" 1 20 "\"Play Again?\""
xdotool type --delay 80 "y"
xdotool key --delay 80 Return
sleep 1
xdotool key --delay 80 Return
wait_for_trace window.jsonl "$(stage battle_setup)" 2 20 "the second BATTLE START! (after \"y\")"
xdotool key --delay 80 Return
wait_for_trace window.jsonl "$(stage frame_loop)" 2 20 "the second battle"
# No fire key here: at this pace one shot can end the match before Esc arrives,
# and the winner banner would then wait for Enter.
xdotool type --delay 120 "1+"
xdotool key --delay 80 Escape
wait_for_game_end 20 "Esc in the battle"
[ "$code" -eq 0 ] || fail "the recorded match ended with exit code $code (want 0)"
grep -q '"event":"death"' window.jsonl || fail "the recorded match has no kill"
for key in '"key":"+"' '"key":"-"' '"key":"m"' '"key":"w"'; do
    grep -q -- "$key" window.jsonl || fail "the recorded match's trace has no $key"
done
grep -q '^seed [0-9]*$' match.rec || fail "the recording holds no seed"
echo "ok: a match in the window with a kill, +, -, m and play again, recorded" \
    "($(grep -c '^at ' match.rec) keys)"

# ---- The same match replayed headless ----------------------------------------------
# Equal apart from the settings write, which in a replay goes nowhere.
same_apart_from_the_save() {
    [ "$(grep -c ',"stored":false}$' "$2")" -eq 1 ] || return 1
    sed 's/,"stored":false}$/}/' "$2" | cmp -s "$1" -
}
printf '99\r\n' >BKTSav.dat
"$binary" --headless --replay match.rec --trace replay.jsonl --screenshot replay.png \
    >replay.out 2>replay.err
code=$?
[ "$code" -eq 0 ] || fail "the headless replay ended with exit code $code (want 0)"
[ -s replay.err ] && fail "the headless replay complained: $(head -3 replay.err)"
same_apart_from_the_save window.jsonl replay.jsonl ||
    fail "the headless replay's trace differs from the window's: $(diff window.jsonl replay.jsonl |
        head -6)"
cmp -s window.png replay.png || fail "the headless replay's final screen differs from the window's"
[ "$(cat BKTSav.dat)" = "$(printf '99\r\n')" ] || fail "the replay changed BKTSav.dat"
echo "ok: replayed headless, the trace ($(wc -l <replay.jsonl) events) and the final screen" \
    "are the window's"

# ---- Replayed in the window, four times as fast; the player's keys are ignored --
# The recording is given two captures, which a window replay leaves out as a
# headless one does.
sed '1a at 0ns text window_capture.txt\nat 0ns shot window_capture.png' match.rec >captures.rec
"$binary" --replay captures.rec --replay-speed 4 --trace window_replay.jsonl \
    --screenshot window_replay.png </dev/null >window_replay.out 2>window_replay.err &
game_pid=$!
find_window
for tries in $(seq 1 10); do
    game_running || break
    xdotool type --delay 50 "w1" 2>/dev/null
    xdotool key --delay 50 Return Up 2>/dev/null
    sleep 0.3
done
wait_for_game_end 120 "the replay's last key"
[ "$code" -eq 0 ] || fail "the window replay ended with exit code $code (want 0)"
cmp -s replay.jsonl window_replay.jsonl ||
    fail "the window replay's trace differs from the headless one:" \
        "$(diff replay.jsonl window_replay.jsonl | head -6)"
cmp -s replay.png window_replay.png || fail "the window replay's final screen differs"
[ -e window_capture.txt ] || [ -e window_capture.png ] && fail "the window replay wrote a capture"
grep -q 'capture items (shot, text) were left out: a replay writes them only with --allow-captures' \
    window_replay.err || fail "the window replay did not say it left the captures out"
echo "ok: replayed in the window at 4x with keys pressed meanwhile, the same trace and screen," \
    "its captures left out"

# ---- Esc ends a window replay ------------------------------------------------------
"$binary" --replay captures.rec --replay-speed 0.25 --allow-captures --trace escaped.jsonl \
    </dev/null >escaped.out 2>escaped.err &
game_pid=$!
find_window
xdotool key --delay 80 Escape
wait_for_game_end 10 "Esc in a window replay"
[ "$code" -eq 0 ] || fail "Esc in a window replay: exit code $code (want 0)"
[ "$(cat BKTSav.dat)" = "$(printf '99\r\n')" ] || fail "a window replay changed BKTSav.dat"
[ -f window_capture.txt ] && [ -f window_capture.png ] ||
    fail "with --allow-captures the window replay did not write its captures"
echo "ok: Esc ends a window replay; with --allow-captures it wrote its captures"

# ---- A recorded run stopped from outside replays to the same end -----------------
printf '12.5\r\n' >BKTSav.dat
"$binary" --record stopped.rec --trace stopped.jsonl --screenshot stopped.png \
    </dev/null >stopped.out 2>stopped.err &
game_pid=$!
find_window
xdotool type --delay 80 "n"
xdotool key --delay 80 Return
wait_for_trace stopped.jsonl "$(stage title_screen)" 1 20 "title screen"
kill -TERM "$game_pid"
wait_for_game_end 20 "SIGTERM"
[ "$code" -eq 0 ] || fail "stopped by SIGTERM, the recorded run ended with exit code $code"
grep -q '^at [0-9]*ns stop signal$' stopped.rec || fail "the recording does not end with the stop"
"$binary" --headless --replay stopped.rec --trace stopped_replay.jsonl \
    --screenshot stopped_replay.png >stopped_replay.out 2>stopped_replay.err
code=$?
[ "$code" -eq 0 ] || fail "the stopped run's replay ended with exit code $code (want 0)"
same_apart_from_the_save stopped.jsonl stopped_replay.jsonl ||
    fail "the stopped run's replay differs: $(diff stopped.jsonl stopped_replay.jsonl | head -6)"
cmp -s stopped.png stopped_replay.png || fail "the stopped run's replay ends on another screen"
echo "ok: a run stopped by SIGTERM on the title screen replays to the same stop and save"
echo "PASS"
