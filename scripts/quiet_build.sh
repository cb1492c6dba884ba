# The quiet steps of ./play and ./package: they say only what matters.
# Usage: source scripts/quiet_build.sh

# Builds a CMake build folder: nothing is said when all is up to date, one line
# when something is being built (on a terminal it moves with the build's
# percentage), and the build's own messages in full (without its progress
# lines) when it fails.
# Usage: quiet_build BUILD_DIR [cmake --build options...]
quiet_build() {
    local dir=$1
    shift
    local log status=0 moving=0
    log="$(mktemp)"
    [ -t 1 ] && moving=1
    # The build's lines go to the log; the first compile or link says that
    # building has begun, since a first build takes a while.
    cmake --build "$dir" "$@" 2>&1 | awk -v logfile="$log" -v note="Building in $dir ..." \
        -v moving="$moving" '
        { print > logfile; fflush(logfile) }
        /^\[ *[0-9]+%\] (Building|Linking)/ {
            if (moving) {
                percent = $0; sub(/\].*/, "", percent); sub(/^\[ */, "", percent)
                printf "\r%s %s", note, percent; fflush(); told = 1
            } else if (!told) { print note; fflush(); told = 1 }
        }
        END { if (moving && told) print "" }
    ' || status=$?
    if [ "$status" -ne 0 ]; then
        grep -v -E '^\[ *[0-9]+%\] Built target |^Consolidate compiler generated|^Scanning dependencies of target ' \
            "$log" >&2 || true
        echo "The build in $dir failed." >&2
    fi
    rm -f "$log"
    return "$status"
}

# Runs a command with its output held back, and shows all of it on stderr when
# the command fails. Usage: run_quietly COMMAND [ARGS...]
run_quietly() {
    local log status=0
    log="$(mktemp)"
    "$@" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then cat "$log" >&2; fi
    rm -f "$log"
    return "$status"
}
