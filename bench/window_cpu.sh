#!/usr/bin/env bash
# CPU share and memory of the windowed game under a private X server, for each
# place a player spends time in: the sound question, the title, the set-up menu,
# a match-mode-4 battle in a 640x480 window and one filling a 1600x1200 screen,
# and the 640x480 battle again with this window hosting an online match.
#
# Usage: bench/window_cpu.sh [path/to/boundarium] [seconds per figure, default 20]
# Build first, e.g. cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DBKT_TESTS=OFF &&
# cmake --build build-rel. Needs Xvfb and xdotool. Sound goes to SDL's dummy device,
# which consumes samples at the real rate, so the sound work is counted.
set -uo pipefail

binary=${1:-build-rel/boundarium}
seconds=${2:-20}
[ -x "$binary" ] || { echo "no program at $binary (build it first)" >&2; exit 2; }
binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

work="$(mktemp -d)"
xvfb_pid=""
game_pid=""
source "$(dirname "${BASH_SOURCE[0]}")/../tests/window/private_x_server.sh"
trap stop_game_and_x_server EXIT
start_private_x_server 1600x1200 >&2 || exit 1

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$game_pid/stat"; }
switches() { cat /proc/"$game_pid"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'; }

# thread_ticks: "thread-name ticks" for each thread of the game.
thread_ticks() {
    local task
    for task in /proc/"$game_pid"/task/*; do
        echo "$(cat "$task/comm" 2>/dev/null) $(awk '{ print $14 + $15 }' "$task/stat" 2>/dev/null)"
    done
}

# measure NAME: CPU share of one core (all threads, then the game thread, the
# window's thread and SDL's sound thread), resident memory, threads and wake-ups
# (context switches of all threads) over the next $seconds seconds.
measure() {
    local before_cpu before_switch after_cpu after_switch rss threads size
    before_cpu=$(cpu_ticks) before_switch=$(switches)
    thread_ticks >"$work/threads.before"
    sleep "$seconds"
    after_cpu=$(cpu_ticks) after_switch=$(switches)
    thread_ticks >"$work/threads.after"
    rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$game_pid/status")
    threads=$(awk '/^Threads/ { print $2 }' "/proc/$game_pid/status")
    size=$(xdotool getwindowgeometry "$window" 2>/dev/null | awk '/Geometry/ { print $2 }')
    local split
    split=$(awk -v hz="$ticks_per_second" -v s="$seconds" '
        FNR == NR { before[FNR] = $2; next }
        { used = $2 - before[FNR]
          if ($1 == "game") game += used
          else if ($1 ~ /^SDLAudio/) sound += used
          else window += used }
        END { printf "game %4.1f  window %4.1f  sound %4.1f", 100 * game / (hz * s),
                  100 * window / (hz * s), 100 * sound / (hz * s) }' \
        "$work/threads.before" "$work/threads.after")
    awk -v name="$1" -v cpu=$((after_cpu - before_cpu)) -v hz="$ticks_per_second" \
        -v s="$seconds" -v rss="$rss" -v threads="$threads" -v parts="$split" \
        -v wakes=$((after_switch - before_switch)) -v size="$size" 'BEGIN {
            printf "%-22s %-9s CPU %5.1f %% (%s)  RSS %4d MB  threads %2d  wake-ups %5.0f/s\n",
                name, size, 100 * cpu / (hz * s), parts, rss / 1024, threads, wakes / s }'
}

start_game() {
    printf '150\r\n' >"$work/BKTSav.dat"
    (cd "$work" && SDL_AUDIODRIVER=dummy exec "$binary" "$@" </dev/null >game.out 2>game.err) &
    game_pid=$!
    window=""
    for _ in $(seq 1 100); do
        window=$(xdotool search --onlyvisible --name "BOUNDARIUM KELVOR TIVASH" 2>/dev/null | head -1)
        [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || { echo "no window appeared" >&2; cat "$work/game.err" >&2; exit 1; }
    sleep 1  # the window may be made anew on its way to full screen: look again
    window=$(xdotool search --onlyvisible --name "BOUNDARIUM KELVOR TIVASH" 2>/dev/null | tail -1)
    xdotool windowfocus --sync "$window" 2>/dev/null
    sleep 0.5
}
key() { xdotool key --delay 100 "$@"; sleep 1; }
stop_game() {
    kill -TERM "$game_pid" 2>/dev/null
    wait "$game_pid" 2>/dev/null
    game_pid=""
}

echo "window benchmark: $binary, $seconds s a figure, display $DISPLAY"
start_game
measure "sound question"
xdotool type --delay 100 "y"
key Return
measure "title"
key Return
measure "set-up menu"
key Down Down Down
key Return Return
measure "battle, match mode 4"
stop_game

# Without a window manager nobody resizes a full-screen window under Xvfb, so the
# window is made to fill the 1600x1200 screen by hand: the same picture work.
start_game --fullscreen
xdotool windowmove "$window" 0 0 windowsize "$window" 1600 1200
sleep 1
xdotool type --delay 100 "y"
key Return Return
key Down Down Down
key Return Return
measure "battle, full screen"
stop_game

# The same battle online: this window hosts, and a headless machine paced to
# the wall clock joins on loopback and types nothing; the window's figures
# beside the battle alone above.
source "$(dirname "${BASH_SOURCE[0]}")/../tests/net/join_line.sh"
start_game --host --port 0
wait_for_join_line "$work/game.err" || { echo "the host never said how to join" >&2; exit 1; }
mkdir -p "$work/guest"
(cd "$work/guest" && exec "$binary" --headless --join "127.0.0.1:$port" "$code" --wall-clock \
    --keys 'at 600s "k"' </dev/null >/dev/null 2>guest.err) &
guest_pid=$!
for _ in $(seq 100); do grep -q "2 of 2 machines are in" "$work/game.err" && break; sleep 0.1; done
sleep 1
xdotool type --delay 100 "y"
key Return
key Return
key Down Down Down
key Return Return
measure "online battle, mode 4"
stop_game
kill "$guest_pid" 2>/dev/null
wait "$guest_pid" 2>/dev/null
