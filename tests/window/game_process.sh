# Sourced by the window tests: the game's process, its window and its trace.
# The caller sets `game_pid` (and `title`, the window's title, for
# find_window) and defines `fail MESSAGE`.

# The game is running (a finished but not yet collected process counts as ended).
game_running() {
    [ -r "/proc/$game_pid/stat" ] && [ "$(awk '{ print $3 }' "/proc/$game_pid/stat" 2>/dev/null)" != "Z" ]
}

# count_in_trace FILE TEXT: how many lines of the trace hold TEXT (0 without a file).
count_in_trace() {
    local n
    n=$(grep -c -- "$2" "$1" 2>/dev/null)
    echo "${n:-0}"
}

# wait_for_trace FILE TEXT COUNT SECONDS WHAT: until the trace holds TEXT COUNT
# times. The program writes its trace out whenever it waits for a key; the
# set-up menu polls the keyboard instead, so a test does not wait for its
# stage line but gives it a moment, and a battle's lines come in blocks.
wait_for_trace() {
    local deadline=$((SECONDS + $4))
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ "$(count_in_trace "$1" "$2")" -ge "$3" ] && return 0
        game_running || fail "the game ended while waiting for $5"
        sleep 0.1
    done
    fail "no $5 within $4 s"
}

# stage NAME: the trace's text of entering that stage.
stage() { printf '"event":"stage","t":[0-9.e+-]*,"name":"%s"' "$1"; }

# find_window: waits for the game's window and gives it the focus.
find_window() {
    local deadline=$((SECONDS + 30)) window=""
    while [ "$SECONDS" -lt "$deadline" ]; do
        game_running || fail "the game ended before its window appeared"
        window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -1)
        if [ -n "$window" ]; then
            xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
            sleep 0.2
            return 0
        fi
        sleep 0.2
    done
    fail "no window titled \"$title\" appeared within 30 s"
}

# wait_for_game_end SECONDS WHAT: the game's exit code in $code.
wait_for_game_end() {
    local deadline=$((SECONDS + $1))
    while game_running; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the game did not end within $1 s after $2"
        sleep 0.1
    done
    wait "$game_pid"
    code=$?
    game_pid=""
}
