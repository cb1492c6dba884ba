#!/usr/bin/env bash
# Virtual seconds the real program simulates per real second, run headless: the
# set-up menu, and a long battle in each match mode with shots fired all along,
# with the trace off and on. Usage: bench/headless_speed.sh [BINARY] (default:
# build-bench/boundarium, a Release build).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=$(realpath "${1:-$here/../build-bench/boundarium}")
battle_s=${BATTLE_SECONDS:-60}
repeats=${REPEATS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Menu keys per match mode (the cursor starts on match mode 1); kills to win 99.
menu_keys=("" "down" "down wait 100ms down" "up")
fire_keys=('"w" left' '"w" "k" left' '"w" " " "k" left' '"w" " " "k" left')

battle_script() {  # match mode
    local mode=$1 script="\"n\" enter enter ${menu_keys[mode - 1]} wait 100ms left wait 100ms enter wait 100ms enter"
    for ((s = 1; s < battle_s; ++s)); do script+=" at ${s}s ${fire_keys[mode - 1]} \"1\" up"; done
    printf '%s at %ss esc' "$script" "$battle_s"
}

now_ns() { date +%s%N; }

# Best of $repeats: prints virtual seconds per real second.
speed() {  # script, virtual seconds, extra args...
    local script=$1 virtual_s=$2 best_ns=0
    shift 2
    for ((r = 0; r < repeats; ++r)); do
        printf '163.8\r\n' >BKTSav.dat
        local start end
        start=$(now_ns)
        "$binary" --headless --seed 3 --keys "$script" "$@" >/dev/null 2>&1 || true
        end=$(now_ns)
        local spent=$((end - start))
        if ((best_ns == 0 || spent < best_ns)); then best_ns=$spent; fi
    done
    awk -v v="$virtual_s" -v ns="$best_ns" 'BEGIN { printf "%.0f", v / (ns / 1e9) }'
}

# The virtual length of a run, from its trace's last event.
virtual_length() {  # script
    printf '163.8\r\n' >BKTSav.dat
    "$binary" --headless --seed 3 --keys "$1" --trace length.jsonl >/dev/null 2>&1 || true
    tail -n 1 length.jsonl | sed 's/.*"t":\([0-9.e+-]*\).*/\1/'
}

printf '%-22s %12s %12s\n' "run (x real time)" "trace off" "trace on"
menu_script="\"n\" enter enter at ${battle_s}s enter"
length=$(virtual_length "$menu_script")
printf '%-22s %12s %12s\n' "set-up menu" "$(speed "$menu_script" "$length")" \
    "$(speed "$menu_script" "$length" --trace trace.jsonl)"
for mode in 1 2 3 4; do
    script=$(battle_script "$mode")
    length=$(virtual_length "$script")
    printf '%-22s %12s %12s\n' "battle, match mode $mode" "$(speed "$script" "$length")" \
        "$(speed "$script" "$length" --trace trace.jsonl)"
done
