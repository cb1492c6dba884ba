# Sourced by the online-play tests and the benchmark.
# wait_for_join_line ERR_FILE [CODE_FILE]: waits up to 10 s for the host's
# "boundarium --join HOST:PORT CODE" line in ERR_FILE (giving up early once
# CODE_FILE, the host's exit code, appears) and sets `port` and `code`;
# returns 1 when the line never came.
wait_for_join_line() {
    local line="" _
    for _ in $(seq 100); do
        line=$(grep -m1 -- '--join ' "$1" 2>/dev/null || true)
        [ -n "$line" ] && break
        [ -n "${2:-}" ] && [ -e "$2" ] && break
        sleep 0.1
    done
    [ -n "$line" ] || return 1
    port=$(sed 's/.*:\([0-9]*\) .*/\1/' <<<"$line")
    code=$(awk '{print $NF}' <<<"$line")
}
