#!/usr/bin/env bash
# Matches from anywhere, through the test internet (test_internet.sh): homes
# behind masquerading routers, each home's line 40 +- 20 ms each way with 2 %
# of UDP lost, and the meeting point (scripts/web_server.py with coturn) on
# the public network. In every match the machines' traces and recordings are
# the same, and a headless replay of a recording gives the same trace.
# Usage: internet_play_test.sh BINARY WORK_DIR CASE
# Cases:
#   direct         two headless desktops behind ordinary routers meet by code
#                  and connect directly ("path: direct")
#   relayed        the same behind fully-random routers: relayed by coturn
#   pages_relayed  two pages (Chromium as a player has it) behind fully-random
#                  routers: relayed (tests/browser/internet_pages.mjs)
#   lan_join       two desktops on one LAN, no meeting point: --join CODE
#                  finds the host by a broadcast
# Exit 77 (skipped) where the machine cannot make the internet.
set -euo pipefail
binary=$(realpath "$1")
work=$2
case_name=$3
here=$(dirname "$(realpath "$0")")
source_dir=$(cd "$here/../.." && pwd)
source "$here/test_internet.sh"
need_internet "the matches through the test internet"
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
# Every process is bounded: a hang fails the test instead of stopping ./test.
limit_s=150
source "$here/online_machines.sh"
site="$source_dir/build-web/site"
meet_url="http://$meet_address:8080/"

# meeting_point_up: the meeting point and its relay in their namespace, as
# `./web serve --address 203.0.113.10` runs them.
meeting_point_up() {
    [ -e "$site/index.html" ] || fail "no browser version in $site (./test builds it)"
    (in_meet timeout $limit_s "$internet_python" -u "$source_dir/scripts/web_server.py" "$site" 8080 \
        web "$meet_address" --relay >"$work/meet.txt" 2>&1 &)
    for _ in $(seq 100); do
        grep -q "^Serving on port" "$work/meet.txt" && grep -q "^Relay: coturn" "$work/meet.txt" &&
            return 0
        sleep 0.1
    done
    cat "$work/meet.txt" >&2
    fail "the meeting point did not start with its relay"
}

# The battle from the title, keys on both machines; about 20 s of play in
# step with the wall clock.
host_keys="$into_battle at 5s \"1\" at 6s \"w\" at 9s \"q\" at 12s \"w\" at 16s esc"
guest_keys="at 5s \"p\" at 6s up at 8s \"l\" at 13s \"k\""

# desktop NAME N M ARGS...: a headless machine on machine M of home N, in
# $work/NAME, in the background.
desktop() {
    local name=$1 n=$2 m=$3
    shift 3
    mkdir -p "$work/$name"
    # Only the host's settings and seed count; a guest writes no settings.
    [ "$1" = --host ] && printf '12.5\r\n' >"$work/$name/BKTSav.dat" && set -- "$@" --seed 7
    (cd "$work/$name" && rc=0 && in_home "$n" "$m" env -u BKT_MEET timeout $limit_s "$binary" \
        --headless --wall-clock --verbose --trace t.jsonl --record r.rec "$@" 2>err.txt ||
        rc=$?; echo $rc >code.txt) &
    pids+=($!)
}

# host_code NAME: waits for the host's "boundarium --join CODE" line and sets code.
host_code() {
    local line=""
    for _ in $(seq 100); do
        line=$(grep -m1 -- '--join ' "$work/$1/err.txt" 2>/dev/null || true)
        [ -n "$line" ] || [ -e "$work/$1/code.txt" ] && break
        sleep 0.1
    done
    [ -n "$line" ] || fail "the host never said how to join"
    code=$(awk '{print $NF}' <<<"$line")
}

# same_match NAME...: every machine ended well, with the first one's trace
# and recording, and the last one's recording replays to that trace.
same_match() {
    local first=$1 name
    for name in "$@"; do
        expect_code "$name" 0
        expect_same "$first/t.jsonl" "$name/t.jsonl"
        expect_same "$first/r.rec" "$name/r.rec"
    done
    [ "$(grep -c '"event":"key"' "$work/$first/t.jsonl")" -ge 5 ] || fail "the battle read few keys"
    replay "${!#}"
    sed 's/,"stored":false}$/}/' "$work/${!#}-replay/t.jsonl" >"$work/replayed.jsonl"
    expect_same "$first/t.jsonl" replayed.jsonl
}

# desktops_meet KIND PATH: two desktops in two homes behind KIND routers meet
# by code at the meeting point, and the guest (the host too) says PATH.
desktops_meet() {
    local kind=$1 path=$2
    internet_up "$kind:1" "$kind:1"
    meeting_point_up
    desktop m1 1 1 --host --meet "$meet_url" --max-time 20 --keys "$host_keys"
    host_code m1
    desktop m2 2 1 --join "$code" --meet "$meet_url" --keys "$guest_keys"
    wait_all
    same_match m1 m2
    expect_said m2 "path: $path"
}

case "$case_name" in
    direct) desktops_meet ordinary direct ;;
    relayed) desktops_meet fully-random relayed ;;
    pages_relayed)
        internet_up fully-random:1 fully-random:1
        meeting_point_up
        source "$source_dir/tests/browser/browser_driver.sh"
        ensure_browser_driver "$work/../browser-driver"
        chromium=$(command -v chromium) || fail "chromium is not on PATH (./test installs it)"
        BKT_BROWSER_DRIVER="$work/../browser-driver" timeout --kill-after=5 $limit_s \
            node "$source_dir/tests/browser/internet_pages.mjs" --binary "$binary" \
            --chromium "$chromium" --work "$work" --url "$meet_url" --path relayed \
            --namespace "$(internet_namespace h1m1)" --namespace "$(internet_namespace h2m1)" ||
            fail "the pages' match failed"
        ;;
    lan_join)
        # No meeting point anywhere: neither told nor in the environment.
        internet_up ordinary:2
        desktop m1 1 1 --host --max-time 20 --keys "$host_keys"
        host_code m1
        desktop m2 1 2 --join "$code" --keys "$guest_keys"
        wait_all
        same_match m1 m2
        ;;
    *) fail "no such case" ;;
esac
echo "ok ($case_name)"
