#!/usr/bin/env bash
# The window's sound through SDL's disk driver, which writes what the device
# plays to a file at the real pace: the title tune must sound in full (as much
# of it as the headless WAV holds), and the device must rest while nothing
# sounds (the file holds little more than the tune, not the whole run).
# usage: window_sound_test.sh path/to/boundarium
set -uo pipefail
binary=$(realpath "$1")
work="$(mktemp -d)"
xvfb_pid=""
game_pid=""
source "$(dirname "${BASH_SOURCE[0]}")/private_x_server.sh"
trap stop_game_and_x_server EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
start_private_x_server 640x480 || fail "no X server"
cd "$work" || fail "no temp folder"
printf '12.5\r\n' >BKTSav.dat

# Sound on, past the title's tune, then a silent stretch on the title screen.
keys='"y" enter wait 4s'
run_seconds=6
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" ASAN_OPTIONS=detect_leaks=0 \
    "$binary" --seed 1 --keys "$keys" </dev/null >game.out 2>game.err &
game_pid=$!
sleep "$run_seconds"
kill -TERM "$game_pid" 2>/dev/null
wait "$game_pid"
code=$?
game_pid=""
[ "$code" -eq 0 ] || fail "the game ended with code $code: $(cat game.err)"
[ -s sound.raw ] || fail "the disk sound driver wrote nothing: $(cat game.err)"

# The same keys headless, with the tones in a WAV file (44.1 kHz).
"$binary" --headless --seed 1 --keys "$keys" --wav tune.wav >/dev/null 2>&1
[ -s tune.wav ] || fail "the headless run wrote no WAV file"

# sounding_seconds FILE RATE [BYTES TO SKIP]: how long the file's 16-bit mono
# samples are not silent.
sounding_seconds() {
    tail -c +"$((${3:-0} + 1))" "$1" | od -An -v -t d2 -w2 |
        awk -v rate="$2" '$1 != 0 { n++ } END { printf "%.4f\n", n / rate }'
}
window_seconds=$(sounding_seconds sound.raw 48000)
headless_seconds=$(sounding_seconds tune.wav 44100 44)
made_seconds=$(awk -v bytes="$(stat -c %s sound.raw)" 'BEGIN { printf "%.3f", bytes / 96000 }')
echo "tune: ${window_seconds} s sounding in the window, ${headless_seconds} s in the WAV;" \
    "the device made ${made_seconds} s of samples in a ${run_seconds} s run"

awk -v a="$window_seconds" -v b="$headless_seconds" 'BEGIN { exit !(b > 0.5 && a - b < 0.002 && b - a < 0.002) }' ||
    fail "the window sounded ${window_seconds} s of tones, the WAV holds ${headless_seconds} s"
# A device that never rests makes samples for the whole run.
awk -v made="$made_seconds" -v tune="$headless_seconds" 'BEGIN { exit !(made < tune + 1) }' ||
    fail "the device made ${made_seconds} s of samples for ${headless_seconds} s of tune: it did not rest"
echo "ok: the tune sounds in full and the device rests in the silence around it"
