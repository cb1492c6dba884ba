# Sourced by the window tests and the window benchmark: a private X server on a
# display number of its own, and the clean-up of the game and the server.
# The caller sets `work` (a temporary folder) and `xvfb_pid=""`, `game_pid=""`.
#
# Why the number is chosen here and not by `Xvfb -displayfd` alone: with
# -displayfd this Xvfb writes no /tmp/.X<n>-lock and takes the first number
# whose abstract socket is free, and abstract sockets belong to one network
# namespace. A server in another namespace (another test's, beside this one)
# then takes the same number, replaces /tmp/.X11-unix/X<n> with its own socket
# and removes it when it ends, and a client that reaches the display through
# that file finds the other server or none ("Cannot open display :1"). So each
# run takes a number from a range that such servers, counting up from 0, do not
# reach, claims it with a lock file that every namespace sharing /tmp sees, and
# checks that the display answers before the game is started.
#
# -noreset: by default an X server starts itself afresh whenever its last client
# leaves, and a client that connects meanwhile is turned away. The check's
# client leaving, or SDL's own probe connection closing, would turn the game
# away too ("Cannot open display :N", right after the server said it was ready).

private_x_lock=""

# claim_display_number N: creates /tmp/.X<N>-lock (holding this shell's pid, as
# X servers write theirs) unless it exists or the display's socket file does. A
# lock whose process is gone (a run killed before its clean-up) is taken over.
claim_display_number() {
    local number=$1 lock="/tmp/.X$1-lock" holder
    [ -e "/tmp/.X11-unix/X$number" ] && return 1
    if [ -e "$lock" ]; then
        holder=$(tr -d ' \n' <"$lock" 2>/dev/null)
        case "$holder" in '' | *[!0-9]*) return 1 ;; esac
        kill -0 "$holder" 2>/dev/null && return 1
        rm -f "$lock"
    fi
    (set -C; printf '%10d\n' "$$" >"$lock") 2>/dev/null || return 1
    private_x_lock="$lock"
}

release_display_number() {
    [ -n "$private_x_lock" ] && rm -f "$private_x_lock"
    private_x_lock=""
}

# start_private_x_server WIDTHxHEIGHT: starts Xvfb on a display number of its
# own and exports DISPLAY once the display answers. On failure it says why on
# stdout and returns 1.
start_private_x_server() {
    local size=$1 attempt number display_fd ready deadline
    for attempt in $(seq 1 20); do
        number=$((200 + (RANDOM % 5000)))
        claim_display_number "$number" || continue
        exec {display_fd}<> <(:)
        # -displayfd with a given number: Xvfb writes it once it accepts connections.
        Xvfb ":$number" -displayfd "$display_fd" -screen 0 "${size}x24" -nolisten tcp -noreset \
            >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        ready=""
        read -r -t 30 -u "$display_fd" ready
        exec {display_fd}>&-
        if [ "$ready" = "$number" ]; then
            export DISPLAY=":$number"
            unset WAYLAND_DISPLAY
            deadline=$((SECONDS + 10))
            while [ "$SECONDS" -lt "$deadline" ]; do
                xdpyinfo >/dev/null 2>&1 && return 0
                sleep 0.1
            done
        fi
        # Taken after all (a server of another namespace), or not answering: the next number.
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=""
        release_display_number
    done
    echo "Xvfb did not start on a display of its own: $(head -5 "$work/xvfb.log" 2>/dev/null)"
    return 1
}

# stop_game_and_x_server: kills the game if it still runs, ends Xvfb, gives its
# display number back and removes the temporary folder. For `trap ... EXIT`.
stop_game_and_x_server() {
    if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then
        kill -KILL "$game_pid" 2>/dev/null
        wait "$game_pid" 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    release_display_number
    rm -rf "$work"
}
