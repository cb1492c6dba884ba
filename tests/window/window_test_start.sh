# What every window test script starts with, sourced right after `set -uo pipefail`:
#   kept_prefix=NAME; kept_files=("*.rec" "*.jsonl" ...)
#   source "$(dirname "${BASH_SOURCE[0]}")/window_test_start.sh"
# It checks the script's one argument (the game's binary) and makes it absolute
# as `binary`, makes a temporary `work` folder, brings in the private X server's
# and the game process's helpers with their clean-up at exit, and defines
# `fail`: it says what failed, keeps the work folder's files that match
# kept_files as NAME_FILE in the folder the test was started from (the build
# folder under ctest), shows the start of each error output and ends the test.
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 path/to/boundarium" >&2
    exit 2
fi
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
report_dir="$(pwd)"
work="$(mktemp -d)"
title="BOUNDARIUM KELVOR TIVASH"
xvfb_pid=""
game_pid=""

source "$(dirname "${BASH_SOURCE[0]}")/private_x_server.sh"
source "$(dirname "${BASH_SOURCE[0]}")/game_process.sh"
trap stop_game_and_x_server EXIT

fail() {
    echo "FAIL: $*"
    local pattern file kept=0
    for pattern in "${kept_files[@]}"; do
        for file in "$work"/$pattern; do
            [ -e "$file" ] || continue
            cp "$file" "$report_dir/${kept_prefix}_$(basename "$file")"
            kept=1
        done
    done
    [ "$kept" = 1 ] && echo "  the run's files are kept as $report_dir/${kept_prefix}_*"
    for file in "$work"/*.err; do
        [ -s "$file" ] || continue
        echo "  $(basename "$file"):"
        sed 's/^/    /' "$file" | head -40
    done
    exit 1
}
