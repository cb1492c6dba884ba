# What every window test script starts with, sourced right after `set -uo pipefail`:
#   kept_prefix=NAME; kept_files=("*.rec" "*.jsonl" "host/*.txt" ...)
#   error_files=("*/err.txt")   (optional; the game's error outputs, "*.err" unless set)
#   source "$(dirname "${BASH_SOURCE[0]}")/window_test_start.sh"
# It checks the script's one argument (the game's binary) and makes it absolute
# as `binary`, makes a temporary `work` folder, brings in the private X server's
# and the game process's helpers with their clean-up at exit, and defines
# `fail`: it says what failed, keeps the work folder's files that match
# kept_files as NAME_FILE (NAME_FOLDER_FILE from a folder of the work folder) in the folder the test was started from (the build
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
            local name="${file#"$work"/}"
            cp "$file" "$report_dir/${kept_prefix}_${name//\//_}"
            kept=1
        done
    done
    [ "$kept" = 1 ] && echo "  the run's files are kept as $report_dir/${kept_prefix}_*"
    for pattern in "${error_files[@]:-*.err}"; do
        for file in "$work"/$pattern; do
            [ -s "$file" ] || continue
            echo "  ${file#"$work"/}:"
            sed 's/^/    /' "$file" | head -40
        done
    done
    exit 1
}
