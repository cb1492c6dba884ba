#!/usr/bin/env bash
# Coming back to a running match and watching it, on loopback, in step with
# the wall clock. For matches that have run 1, 5 and 10 minutes when machine 2
# comes back (its first process left at once): how long its replay of the
# match so far took, at how many times real time, and how long the host's
# clock stood still for it (the host's longest wait: alone, it waits for
# nobody else). Then a minute of match with 0 and with 3 watchers (the host
# takes at most 4 machines from one address, and on loopback all come from
# 127.0.0.1): the host's CPU and bytes sent per watcher. The matches run side
# by side.
# (/usr/bin/time writes a line of its own first when the exit code is not 0.)
# Usage: bench/catch_up.sh [BINARY] (default: build-bench/boundarium, a
# Release build); MINUTES="1 5 10" and WATCHED_S=60 change the lengths.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=$(realpath "${1:-$here/../build-bench/boundarium}")
minutes=${MINUTES:-1 5 10}
watched_s=${WATCHED_S:-60}
source "$here/../tests/net/join_line.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Kills to win 99, so the battle lasts the whole match (a match over waits
# for a key, which a replay passes in no time).
into_battle='"n" enter enter wait 100ms left wait 100ms enter wait 100ms enter'
keys_every() {  # first_s step_s end_s keys...: a key each step, in turn
    local t=$1 step=$2 end=$3 script=""
    shift 3
    while [ "$t" -lt "$end" ]; do
        for key in "$@"; do
            script+=" at ${t}s \"$key\""
            t=$((t + step))
            [ "$t" -lt "$end" ] || break
        done
    done
    echo "$script"
}

# start_host DIR SECONDS: a host with keys every 2 s; sets port and code.
start_host() {
    mkdir -p "$1"
    printf '12.5\r\n' >"$1/BKTSav.dat"
    (cd "$1" && /usr/bin/time -f '%U %S %e' -o cpu.txt "$binary" --headless --host --port 0 \
        --seed 3 --wall-clock --verbose --max-time "$2" \
        --keys "$into_battle $(keys_every 3 2 "$2" q w)" 2>err.txt || true) &
    wait_for_join_line "$1/err.txt"
}

# One match that machine 2 comes back to after MINUTES minutes.
comeback() {
    local dir="$work/comeback$1" back_s=$(($1 * 60))
    local end_s=$((back_s + 20))
    start_host "$dir/host" "$end_s"
    local guest_keys
    guest_keys=$(keys_every 4 2 "$end_s" l k)
    mkdir -p "$dir/left" "$dir/back"
    (cd "$dir/left" && "$binary" --headless --join "127.0.0.1:$port" "$code" --wall-clock \
        --keys "at 1s stop window-closed" 2>err.txt || true)
    sleep "$back_s"
    (cd "$dir/back" && "$binary" --headless --join "127.0.0.1:$port" "$code" --wall-clock \
        --verbose --keys "$guest_keys" 2>err.txt || true)
    wait
    local replay wall longest
    replay=$(sed -n 's/.*caught up with the match: \([0-9.]*\) s of it replayed in \([0-9]*\) ms.*/\1 \2/p' \
        "$dir/back/err.txt")
    longest=$(sed -n 's/.*longest wait \([0-9]*\) ms.*/\1/p' "$dir/host/err.txt")
    read -r replay wall <<<"$replay"
    printf '%2d min of match: replayed %6.1f s in %5d ms (%3.0fx real time); the host stood %4d ms at most\n' \
        "$1" "$replay" "$wall" "$(awk "BEGIN {print $replay * 1000 / ($wall > 0 ? $wall : 1)}")" \
        "$longest" >"$dir/row.txt"
}

# A match of watched_s seconds with WATCHERS watchers from the start.
watched() {
    local dir="$work/watched$1"
    start_host "$dir/host" "$watched_s"
    local w
    for ((w = 1; w <= $1; ++w)); do
        mkdir -p "$dir/w$w"
        (cd "$dir/w$w" && "$binary" --headless --watch "127.0.0.1:$port" "$code" 2>err.txt || true) &
    done
    mkdir -p "$dir/guest"
    (cd "$dir/guest" && "$binary" --headless --join "127.0.0.1:$port" "$code" --wall-clock \
        --keys "$(keys_every 4 2 "$watched_s" l k)" 2>err.txt || true)
    wait
    local cpu sent
    cpu=$(tail -n 1 "$dir/host/cpu.txt" | awk '{print $1 + $2}')
    sent=$(sed -n 's/.*sent \([0-9]*\) bytes\/s.*/\1/p' "$dir/host/err.txt")
    echo "$1 $cpu $sent" >"$dir/row.txt"
}

for m in $minutes; do comeback "$m" & done
for n in 0 3; do watched "$n" & done
wait
echo "Coming back ($(basename "$binary"), loopback, wall clock):"
for m in $minutes; do cat "$work/comeback$m/row.txt"; done
read -r _ cpu0 sent0 <"$work/watched0/row.txt"
read -r _ cpu3 sent3 <"$work/watched3/row.txt"
echo "Watchers, ${watched_s} s of match: the host used ${cpu0} s of CPU and sent ${sent0} bytes/s" \
    "with none, ${cpu3} s and ${sent3} bytes/s with 3:" \
    "$(awk "BEGIN {printf \"%.0f ms of CPU a minute and %.0f bytes/s\", ($cpu3 - $cpu0) * 1000 / 3 * 60 / $watched_s, ($sent3 - $sent0) / 3}") per watcher"
