#!/usr/bin/env bash
# scripts/check_no_test_output.sh passes on a clean repository and fails, naming
# each file, once test output is tracked.
# usage: tests/ci/check_no_test_output_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/src"
cp "$source_dir/scripts/check_no_test_output.sh" "$work/scripts/"
cd "$work"
git init -q .
echo 'int main() {}' > src/main.cpp
echo 'a build folder by name only' > src/build_notes.txt
git add src scripts
scripts/check_no_test_output.sh || { echo "FAIL: a clean tree was refused" >&2; exit 1; }

for output in e2e-runs/a/trace.jsonl build-test/e2e-runs/b.png Testing/Temporary/LastTest.log \
    build/boundarium guard-actual/x.png BKTSav.dat BKTSav.dat.saving-AbC123 shot.png.partial-Xy12; do
    mkdir -p "$(dirname "$output")"
    echo x > "$output"
    git add "$output"
    if messages=$(scripts/check_no_test_output.sh 2>&1); then
        echo "FAIL: $output tracked, and the check passed" >&2
        exit 1
    fi
    grep -qF "  $output" <<<"$messages" || { echo "FAIL: $output not named in: $messages" >&2; exit 1; }
    git rm -q --cached "$output"
done
echo "the check refuses every kind of test output and names it"
