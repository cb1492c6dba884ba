#!/usr/bin/env bash
# Online play in the window: two processes, each with its own window on one
# private X server, join over loopback; keys are typed into each window with
# xdotool, and Esc in the guest's window ends the game on both. Both end with
# the same final screenshot and the same trace. Usage: online_window_test.sh BINARY
set -uo pipefail

kept_prefix=online_window_test
kept_files=("host/*" "guest/*")
error_files=("*/err.txt")
guest_pid=""
source "$(dirname "${BASH_SOURCE[0]}")/window_test_start.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../net/join_line.sh"
cleanup() {
    if [ -n "$guest_pid" ] && kill -0 "$guest_pid" 2>/dev/null; then
        kill -KILL "$guest_pid" 2>/dev/null
        wait "$guest_pid" 2>/dev/null
    fi
    stop_game_and_x_server
}
trap cleanup EXIT

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
start_private_x_server 1400x1000 || fail "no private X server"
export SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0

mkdir -p "$work/host" "$work/guest"
printf '12.5\r\n' >"$work/host/BKTSav.dat"
(cd "$work/host" && exec "$binary" --host --port 0 --seed 5 --trace t.jsonl --screenshot end.png \
    </dev/null >out.txt 2>err.txt) &
game_pid=$!
wait_for_join_line "$work/host/err.txt" || fail "the host never said how to join"
(cd "$work/guest" && exec "$binary" --join "127.0.0.1:$port" "$code" --trace t.jsonl \
    --screenshot end.png </dev/null >out.txt 2>err.txt) &
guest_pid=$!

window_of() {  # pid
    local deadline=$((SECONDS + 30)) window=""
    while [ "$SECONDS" -lt "$deadline" ]; do
        window=$(xdotool search --onlyvisible --pid "$1" --name "$title" 2>/dev/null | head -1)
        [ -n "$window" ] && { echo "$window"; return 0; }
        sleep 0.2
    done
    return 1
}
host_window=$(window_of "$game_pid") || fail "no window of the host"
guest_window=$(window_of "$guest_pid") || fail "no window of the guest"

type_into() {  # window, xdotool command and arguments
    local window=$1
    shift
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    sleep 0.3
    xdotool "$@"
}
wait_for_trace() {  # side, pattern, seconds, what
    local deadline=$((SECONDS + $3))
    while [ "$SECONDS" -lt "$deadline" ]; do
        grep -q -- "$2" "$work/$1/t.jsonl" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "no $4 in the $1's trace within $3 s"
}
stage() { printf '"name":"%s"' "$1"; }

# Both windows show a waiting screen until the match starts; keys typed there
# are not the match's. Then the guest answers the sound question and the host
# takes the title and the menu.
wait_for_trace guest "$(stage start_up)" 20 "start"
wait_for_trace host "$(stage start_up)" 20 "start"
# A busy X server may lose the focus change of the first try: type again.
for try in 1 2 3; do
    type_into "$guest_window" type --delay 100 "n"
    type_into "$guest_window" key --delay 100 Return
    seen_by=$((SECONDS + 10))
    while [ "$SECONDS" -lt "$seen_by" ]; do
        grep -q -- "$(stage title_screen)" "$work/host/t.jsonl" 2>/dev/null && break 2
        sleep 0.1
    done
done
wait_for_trace host "$(stage title_screen)" 1 "title screen"
type_into "$host_window" key --delay 100 Return
sleep 1
type_into "$host_window" key --delay 100 Return
wait_for_trace guest "$(stage battle_setup)" 20 "BATTLE START!"
type_into "$host_window" key --delay 100 Return
wait_for_trace guest "$(stage frame_loop)" 20 "battle"
type_into "$host_window" type --delay 150 "1wq"
type_into "$guest_window" type --delay 150 "plk"
sleep 1
type_into "$guest_window" key --delay 100 Escape

for pid in "$game_pid" "$guest_pid"; do
    deadline=$((SECONDS + 30))
    while kill -0 "$pid" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "a game did not end within 30 s of Esc"
        sleep 0.1
    done
done
wait "$game_pid"; host_code=$?
wait "$guest_pid"; guest_code=$?
game_pid="" guest_pid=""
[ "$host_code" = 0 ] && [ "$guest_code" = 0 ] || fail "exit codes $host_code and $guest_code"
keys_read=$(grep -c '"event":"key"' "$work/host/t.jsonl")
[ "$keys_read" -ge 6 ] || fail "the battle read $keys_read keys of both windows"
cmp -s "$work/host/t.jsonl" "$work/guest/t.jsonl" || fail "the traces differ"
cmp -s "$work/host/end.png" "$work/guest/end.png" || fail "the final screenshots differ"
grep -q '"op":"write"' "$work/host/t.jsonl" || fail "Esc did not save on the host"
[ ! -e "$work/guest/BKTSav.dat" ] || fail "the guest wrote a settings file"
echo "ok: two windows, $keys_read keys read, the same trace and final screenshot"
