#!/usr/bin/env bash
# The build step of ./play and ./package (scripts/quiet_build.sh) on a small
# project of its own: silent when all is up to date, one line when something
# is built, the compiler's error in full when the build fails; and the quiet
# running of a packing step.
# usage: quiet_build_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work/project"
source "$source_dir/scripts/quiet_build.sh"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(quiet LANGUAGES CXX)
add_library(part STATIC part.cpp)
add_executable(whole whole.cpp)
target_link_libraries(whole PRIVATE part)
CMAKE
echo 'int part() { return 1; }' >"$work/project/part.cpp"
echo 'int part(); int main() { return part() - 1; }' >"$work/project/whole.cpp"
cmake -S "$work/project" -B "$work/build" >/dev/null

# build NAME: runs quiet_build, keeping its status, stdout and stderr.
build() {
    status=0
    quiet_build "$work/build" -j 2 >"$work/$1.out" 2>"$work/$1.err" || status=$?
}

build cold
[ "$status" -eq 0 ] || fail "the first build failed: $(cat "$work/cold.err")"
[ "$(cat "$work/cold.out")" == "Building in $work/build ..." ] ||
    fail "the first build should say one line, said: $(cat "$work/cold.out")"
[ ! -s "$work/cold.err" ] || fail "the first build wrote to stderr: $(cat "$work/cold.err")"

build warm
[ "$status" -eq 0 ] || fail "the warm build failed"
[ ! -s "$work/warm.out" ] || fail "a warm build should print nothing, printed: $(cat "$work/warm.out")"
[ ! -s "$work/warm.err" ] || fail "a warm build wrote to stderr: $(cat "$work/warm.err")"

echo 'int part() { return undeclared_name; }' >"$work/project/part.cpp"
build broken
[ "$status" -ne 0 ] || fail "a failed build should fail"
grep -q "undeclared_name" "$work/broken.err" || fail "the compiler's error is missing: $(cat "$work/broken.err")"
grep -q "part.cpp" "$work/broken.err" || fail "the failing file is not named"
if grep -q "Built target" "$work/broken.err" "$work/broken.out"; then
    fail "progress lines shown with the error"
fi

# run_quietly: silent on success, everything on stderr on failure.
quiet_status=0
run_quietly sh -c 'echo progress; echo more progress >&2' >"$work/quiet.out" 2>"$work/quiet.err" ||
    quiet_status=$?
[ "$quiet_status" -eq 0 ] && [ ! -s "$work/quiet.out" ] && [ ! -s "$work/quiet.err" ] ||
    fail "run_quietly should be silent when the command succeeds"
quiet_status=0
run_quietly sh -c 'echo step one; echo the reason >&2; exit 3' >"$work/loud.out" 2>"$work/loud.err" ||
    quiet_status=$?
[ "$quiet_status" -eq 3 ] || fail "run_quietly should keep the exit status, got $quiet_status"
grep -q "step one" "$work/loud.err" && grep -q "the reason" "$work/loud.err" ||
    fail "run_quietly should show all output of a failed command: $(cat "$work/loud.err")"

[ "$failures" -eq 0 ] || exit 1
echo "quiet build: all checks passed"
