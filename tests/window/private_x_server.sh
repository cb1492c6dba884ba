# Sourced by the window tests and the window benchmark: a private X server on a
# display that Xvfb picks itself, and the clean-up of the game and the server.
# The caller sets `work` (a temporary folder) and `xvfb_pid=""`, `game_pid=""`.

# start_private_x_server WIDTHxHEIGHT: starts Xvfb on the first free display and
# exports DISPLAY. -displayfd makes Xvfb take that number and write it to the
# pipe, so that runs at the same time never share a display. On failure it says
# why on stdout and returns 1.
start_private_x_server() {
    local size=$1 display_number="" display_fd
    exec {display_fd}<> <(:)
    Xvfb -displayfd "$display_fd" -screen 0 "${size}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    read -r -t 30 -u "$display_fd" display_number
    exec {display_fd}>&-
    if [ -z "$display_number" ]; then
        echo "Xvfb did not start: $(head -5 "$work/xvfb.log")"
        return 1
    fi
    export DISPLAY=":$display_number"
    unset WAYLAND_DISPLAY
}

# stop_game_and_x_server: kills the game if it still runs, ends Xvfb and removes
# the temporary folder. For `trap ... EXIT`.
stop_game_and_x_server() {
    if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then
        kill -KILL "$game_pid" 2>/dev/null
        wait "$game_pid" 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
