#!/usr/bin/env bash
# Fails, naming the files, when git tracks anything that builds or tests write:
# build folders, ctest's Testing/, the end-to-end run folders, the guard's
# changed files, settings files and the temporary files beside them.
# usage: scripts/check_no_test_output.sh
set -euo pipefail
cd "$(dirname "$0")/.."
written_by_tests='^(build[^/]*/|Testing/)|(^|/)(e2e-runs[^/]*|guard-actual|Testing)/|(^|/)BKTSav\.dat($|\.saving-)|\.partial-[^/]*$'
tracked=$(git ls-files | grep -E "$written_by_tests" || true)
if [ -n "$tracked" ]; then
    count=$(printf '%s\n' "$tracked" | wc -l)
    echo "git tracks $count file(s) that builds or tests write; remove them with git rm -r --cached:" >&2
    printf '%s\n' "$tracked" | head -n 50 | sed 's/^/  /' >&2
    [ "$count" -le 50 ] || echo "  ... and $((count - 50)) more" >&2
    exit 1
fi
