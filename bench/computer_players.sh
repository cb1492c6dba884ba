#!/usr/bin/env bash
# Tournaments of the computer players, run headless: MATCHES matches (default
# 200) of each pairing in match mode 1 to KILLS kills (default 5), level against
# level and each level against a player who presses random keys of its set.
# The two sides change places every other match; each match has a seed of its
# own. Prints each pairing's matches won, lost and undecided by MAX_SECONDS of
# virtual time (default 600), the first side's win rate with its 95 % interval
# (Wilson's score interval, which holds at rates near 0 or 100 % too) and its
# share of all the kills.
# Usage: bench/computer_players.sh [BINARY] (default: build-bench/boundarium,
# a Release build). JOBS matches run at once (default: the cores).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=$(realpath "${1:-$here/../build-bench/boundarium}")
matches=${MATCHES:-200}
kills=${KILLS:-5}
max_s=${MAX_SECONDS:-600}
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Sound off, Enter on the title, the kills to win (the menu starts at 1),
# Enter on the menu and at " Push Enter": match mode 1.
opening="\"n\" enter enter$(for ((k = 1; k < kills; ++k)); do printf ' right'; done) enter enter"
keys_1P='"1" "q" "w"'
keys_2P='up down left'

# A player who presses one of its set's keys, chosen at random, every 50 to
# 400 ms of virtual time until the run's end.
random_keys() {  # keys, seed
    awk -v keys="$1" -v seed="$2" -v end_s="$max_s" 'BEGIN {
        srand(seed); n = split(keys, key, " "); t = 0.5
        while (t < end_s) { printf " at %.3fs %s", t, key[1 + int(rand() * n)]; t += 0.05 + rand() * 0.35 }
    }'
}

# One match: side A plays 1P and side B 2P, or the other way round (swap 1).
# A side is a level (1 to 3) or "random". Prints A, B or draw.
play_match() {  # number, side A, side B, swap
    local number=$1 a=$2 b=$3 swap=$4
    local dir="$work/match-$number-$a-$b"
    mkdir -p "$dir"
    printf '163.8\r\n' >"$dir/BKTSav.dat"
    local left=$a right=$b
    [ "$swap" = 1 ] && { left=$b; right=$a; }
    local computer="" script="$opening"
    [ "$left" != random ] && computer="1P:$left"
    [ "$right" != random ] && computer="${computer:+$computer,}2P:$right"
    [ "$left" = random ] && script+=$(random_keys "$keys_1P" "$number")
    [ "$right" = random ] && script+=$(random_keys "$keys_2P" "$number")
    (cd "$dir" && "$binary" --headless --seed "$((1000 + number))" --computer "$computer" \
        --keys "$script" --max-time "$max_s" --trace t.jsonl >/dev/null 2>&1) || true
    local last left_kills right_kills winner=draw
    last=$(grep '"event":"death"' "$dir/t.jsonl" | tail -n 1 | sed 's/.*"kills":\[\([0-9]*\),\([0-9]*\)\].*/\1 \2/')
    left_kills=${last% *} right_kills=${last#* }
    [ -n "$left_kills" ] || { left_kills=0; right_kills=0; }
    if [ "$left_kills" = "$kills" ]; then winner=left; elif [ "$right_kills" = "$kills" ]; then winner=right; fi
    # One line (one write, whole among the matches run at once): the winner,
    # then the kills of A and of B.
    local line
    case "$winner/$swap" in
        left/0 | right/1) line=A ;;
        right/0 | left/1) line=B ;;
        *) line=draw ;;
    esac
    if [ "$swap" = 1 ]; then line+=" $right_kills $left_kills"; else line+=" $left_kills $right_kills"; fi
    echo "$line"
    rm -rf "$dir"
}
export -f play_match random_keys
export binary work opening kills max_s keys_1P keys_2P

pairing() {  # side A, side B, what
    local a=$1 b=$2
    local results
    results=$(for ((i = 0; i < matches; ++i)); do echo "$i $a $b $((i % 2))"; done |
        xargs -P "$jobs" -n 4 bash -c 'play_match "$@"' _)
    awk -v what="$3" -v n="$matches" '
        { won += $1 == "A"; lost += $1 == "B"; drawn += $1 == "draw"; kills_a += $2; kills_b += $3 }
        END {
            p = won / n; z = 1.96
            centre = (p + z * z / (2 * n)) / (1 + z * z / n)
            half = z * sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n)
            share = kills_a + kills_b > 0 ? 100 * kills_a / (kills_a + kills_b) : 0
            printf "%-28s %4d won %4d lost %3d undecided  %5.1f %% (95 %%: %5.1f to %5.1f %%)  kills %5.1f %%\n", what, won, lost, drawn, 100 * p, 100 * (centre - half), 100 * (centre + half), share
        }' <<<"$results"
}

echo "$matches matches a pairing, match mode 1, $kills kills to win, pace 163.8"
pairing 2 1 "level 2 against level 1"
pairing 3 1 "level 3 against level 1"
pairing 3 2 "level 3 against level 2"
pairing 1 random "level 1 against random keys"
pairing 2 random "level 2 against random keys"
pairing 3 random "level 3 against random keys"
