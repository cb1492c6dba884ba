#!/usr/bin/env bash
# Keys by place in the window, under a private X server with the French
# AZERTY layout (setxkbmap fr). The keys at the places of US "1", "q" and "w"
# type "&", "a" and "z" there. With --key-places they are fighter 1's keys
# (its up and down act) while the typed answer to the sound question still
# shows what the layout typed; without it they type "&", "a", "z" and fighter
# 1 does nothing.
#
# Usage: key_places_test.sh path/to/boundarium
# Needs Xvfb, xdotool and setxkbmap. On failure the run's files are kept in
# the current folder under key_places_test_*.
set -uo pipefail

kept_prefix=key_places_test
kept_files=("*.jsonl" "*.txt" "*.err")
source "$(dirname "${BASH_SOURCE[0]}")/window_test_start.sh"

for tool in Xvfb xdotool setxkbmap; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
start_private_x_server 1024x768 || fail "no private X server"
export SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0
cd "$work" || fail "no temp folder"

# play NAME OPTION...: types the key at US "q"'s place at the sound question
# (a text dump keeps what it echoes), answers it, sets 99 kills on the menu
# (so that no hit ends the match), presses the keys at the places of US "1",
# "q", "w" in the battle and ends with Esc. Leaves NAME.jsonl, NAME.txt.
play() {
    local name=$1
    shift
    printf '12.5\r\n' >BKTSav.dat
    "$binary" "$@" --keys "at 8s text $name.txt" --trace "$name.jsonl" \
        </dev/null >"$name.out" 2>"$name.err" &
    game_pid=$!
    find_window
    wait_for_trace "$name.jsonl" "$(stage start_up)" 1 20 "the start"
    # Xvfb gives xdotool's keyboard its own keymap on its first key, and a
    # layout set before that is lost: one key first, then the layout.
    xdotool key Shift_L
    setxkbmap -display "$DISPLAY" fr || fail "setxkbmap fr failed"
    setxkbmap -display "$DISPLAY" -query | grep -q '^layout: *fr$' || fail "the layout is not fr"
    sleep 0.5
    xdotool key --delay 100 a
    local deadline=$((SECONDS + 20))
    until [ -s "$name.txt" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$name: no text dump of the sound question"
        sleep 0.2
    done
    xdotool key --delay 100 BackSpace n Return
    wait_for_trace "$name.jsonl" "$(stage title_screen)" 1 20 "the title"
    xdotool key --delay 100 Return
    sleep 1
    xdotool key --delay 100 Left Return
    wait_for_trace "$name.jsonl" "$(stage battle_setup)" 1 20 "BATTLE START!"
    xdotool key --delay 100 Return
    wait_for_trace "$name.jsonl" "$(stage frame_loop)" 1 20 "the battle"
    sleep 0.3
    xdotool key --delay 300 ampersand a z
    sleep 0.3
    xdotool key Escape
    wait_for_game_end 20 "$name: Esc"
    [ "$code" -eq 0 ] || fail "$name: the game ended with exit code $code (want 0)"
}
battle_keys() {
    sed -n '/"name":"frame_loop"/,$p' "$1" | grep -o '"key":"[^"]*"' |
        sed 's/"key":"\(.*\)"/\1/' | tr '\n' ' '
}
fighter_1_actions() {
    grep -o '"action","t":[0-9.e+-]*,"fighter":1,"kind":"[a-z]*"' "$1" |
        sed 's/.*"kind":"\([a-z]*\)"/\1/' | tr '\n' ' '
}
sound_answer() {
    grep -m1 'Sound?' "$1" | sed 's/ *$//'
}

play places --key-places
keys=$(battle_keys places.jsonl)
[ "$keys" = "1 q w esc " ] || fail "with --key-places the battle's keys were '$keys' (want 1 q w esc)"
actions=$(fighter_1_actions places.jsonl)
# Two actions a bounce: the fire may find none left.
[[ "$actions" == "up down "* ]] || fail "with --key-places fighter 1 did '$actions' (want up down)"
answer=$(sound_answer places.txt)
[[ "$answer" == *"Sound? y/na" ]] ||
    fail "with --key-places the sound question echoed '$answer' (want the layout's a)"
echo "ok: AZERTY with --key-places: the places of US 1 q w give '$keys', fighter 1 did" \
    "'$actions'; the typed answer shows the layout's 'a'"

play layout
keys=$(battle_keys layout.jsonl)
[ "$keys" = "& a z esc " ] || fail "without --key-places the battle's keys were '$keys' (want & a z esc)"
actions=$(fighter_1_actions layout.jsonl)
[ -z "$actions" ] || fail "without --key-places fighter 1 did '$actions' (want nothing)"
[[ "$(sound_answer layout.txt)" == *"Sound? y/na" ]] ||
    fail "without --key-places the sound question echoed '$(sound_answer layout.txt)'"
echo "ok: AZERTY without --key-places: the same keys type '$keys', fighter 1 does nothing"
echo "PASS"
