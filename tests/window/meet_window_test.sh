#!/usr/bin/env bash
# A host's window with a meeting point (./web's server on loopback, without a
# relay) shows the command that joins by the code alone, first, and that the
# meeting point finds the way; the terminal says the same. The code shown is
# the one the meeting point took.
# Usage: meet_window_test.sh BINARY PICTURE_TEXT
set -uo pipefail

[ $# -eq 2 ] && [ -x "$2" ] || { echo "usage: $0 path/to/boundarium path/to/picture_text" >&2; exit 2; }
picture_text="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
set -- "$1"

kept_prefix=meet_window_test
kept_files=("*/*.png" "*/*.txt")
error_files=("*/err.txt" "server.err")
server_pid=""
source "$(dirname "${BASH_SOURCE[0]}")/window_test_start.sh"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cleanup() {
    if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
        kill "$server_pid" 2>/dev/null
        wait "$server_pid" 2>/dev/null
    fi
    stop_game_and_x_server
}
trap cleanup EXIT
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
python=/usr/bin/python3
[ -x "$python" ] || python=python3
start_private_x_server 1000x800 || fail "no private X server"
export SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0

mkdir -p "$work/www" "$work/host"
"$python" -u "$here/../../scripts/web_server.py" "$work/www" 0 meet_window 127.0.0.1 \
    >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 100); do
    grep -q 'Serving on port' "$work/server.out" 2>/dev/null && break
    sleep 0.1
done
meet_port=$(sed -n 's/.*Serving on port \([0-9]*\).*/\1/p' "$work/server.out")
[ -n "$meet_port" ] || fail "the meeting point did not start"

printf '12.5\r\n' >"$work/host/BKTSav.dat"
(cd "$work/host" && exec "$binary" --host --port 0 --meet "http://127.0.0.1:$meet_port/" \
    </dev/null >out.txt 2>err.txt) &
game_pid=$!
code=""
for _ in $(seq 100); do
    code=$(sed -n 's/^  boundarium --join \([A-Z]\{5\}-[A-Z]\{5\}\)$/\1/p' "$work/host/err.txt" | head -1)
    [ -n "$code" ] && break
    sleep 0.1
done
[ -n "$code" ] || fail "the host did not say 'boundarium --join CODE'"
window=""
for _ in $(seq 50); do
    window=$(xdotool search --onlyvisible --pid "$game_pid" --name "$title" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "the host's window did not show"
sleep 0.5
import -window "$window" "$work/host/waiting.png" 2>/dev/null || fail "no picture of the window"
"$picture_text" "$work/host/waiting.png" | tr '\n' ' ' | tr -s ' ' >"$work/host/waiting.txt" ||
    fail "no words in the picture"
for words in "1 of 2 machines are in" "boundarium --join $code" \
    "(the meeting point finds the way from anywhere)"; do
    grep -qF -- "$words" "$work/host/waiting.txt" ||
        fail "the window did not show \"$words\" ($(cat "$work/host/waiting.txt"))"
done
# The code alone comes first, before the LAN's address forms.
first=$(grep -oE 'boundarium --join [^ ]+' "$work/host/waiting.txt" | head -1)
[ "$first" = "boundarium --join $code" ] || fail "the first join command shown is '$first'"
echo "PASS"
