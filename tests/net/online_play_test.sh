#!/usr/bin/env bash
# Online play end to end: headless machines on loopback, each its own process
# with its own script and folder. Usage: online_play_test.sh BINARY WORK_DIR CASE
# Cases: two three four guest_leaves host_leaves refusals out_of_step
#        out_of_step_three shared_end_at_limit shared_end_of_keys
set -euo pipefail
binary=$(realpath "$1")
work=$2
case_name=$3
rm -rf "$work"
mkdir -p "$work"
# Every process is bounded: a hang fails the test instead of stopping ./test.
limit_s=120
source "$(dirname "$(realpath "$0")")/online_machines.sh"

# A match of `count` machines: the traces and recordings are the same on every
# machine, and a replay of a guest's recording gives the same trace. Some keys
# come at the same virtual time on two machines.
play_match() {
    local count=$1
    local scripts=(
        "$into_battle at 5s \"1\" at 6s \"w\" at 9s \"q\" at 12s esc"
        "at 5s \"p\" at 6s up at 8s \"l\""
        "at 6s \"k\" at 7s down at 9s \"q\""
        "at 6s \"d\" at 6s \"c\" at 10s space"
    )
    start_host m1 --host "$count" --verbose --max-time 30 --keys "${scripts[0]}"
    for ((m = 2; m <= count; ++m)); do
        join "m$m" "$code" --verbose --keys "${scripts[m - 1]}"
        joined "$m"
    done
    wait_all
    for ((m = 1; m <= count; ++m)); do expect_code "m$m" 0; done
    expect_said m1 "input delay D = "
    expect_said m2 "input delay D = "
    for ((m = 2; m <= count; ++m)); do
        expect_same m1/t.jsonl "m$m/t.jsonl"
        expect_same m1/r.rec "m$m/r.rec"
    done
    [ "$(grep -c '"event":"key"' "$work/m1/t.jsonl")" -ge 5 ] || fail "the battle read few keys"
    grep -q '"op":"write"' "$work/m1/t.jsonl" || fail "Esc did not end the game with a save"
    replay "m$count"
    # The replay's save goes nowhere, and its trace says so; all else is the same.
    sed 's/,"stored":false}$/}/' "$work/m$count-replay/t.jsonl" >"$work/replayed.jsonl"
    expect_same m1/t.jsonl replayed.jsonl
    # Only the host's settings file was written.
    [ ! -e "$work/m2/BKTSav.dat" ] || fail "a guest wrote a settings file"
}

case "$case_name" in
    two) play_match 2 ;;
    three) play_match 3 ;;
    four) play_match 4 ;;
    guest_leaves)
        # Machine 2 leaves mid-battle; the others go on with the same keys and
        # stay the same, and the recording of either replays it. A latecomer
        # takes machine 2's free place: it replays the match so far, and its
        # trace and recording are the others'. One more is told the match has
        # started: no place is free.
        start_host m1 --host 3 --max-time 40 --keys "$into_battle at 5s \"1\" at 20s \"q\" at 25s \"w\""
        join m2 "$code" --keys "at 6s \"p\" at 10s stop window-closed"
        joined 2
        join m3 "$code" --keys "at 7s \"d\" at 22s \"c\""
        for _ in $(seq 100); do grep -q "has left" "$work/m1/err.txt" && break; sleep 0.1; done
        join late "$code" --keys "at 1s enter"
        for _ in $(seq 100); do grep -q "is coming back" "$work/m1/err.txt" && break; sleep 0.1; done
        join later "$code" --keys "at 1s enter"
        wait_all
        expect_code m1 3
        expect_code m3 3
        expect_said m1 "machine 2 has left the match; its players take no more keys"
        expect_said m3 "machine 2 has left the match; its players take no more keys"
        expect_same m1/t.jsonl m3/t.jsonl
        expect_same m1/r.rec m3/r.rec
        grep -q 'at 6[0-9]*ns "p"' "$work/m1/r.rec" || fail "machine 2's key before leaving is lost"
        replay m3
        expect_same m1/t.jsonl m3-replay/t.jsonl
        expect_said m1 "machine 2 is coming back; it replays the match so far"
        expect_code late 3
        expect_same m1/t.jsonl late/t.jsonl
        expect_same m1/r.rec late/r.rec
        expect_code later 12
        expect_said later "the match has already started"
        ;;
    host_leaves)
        start_host m1 --host 2 --max-time 40 --keys "$into_battle at 5s \"1\" at 8s stop window-closed"
        join m2 "$code" --keys "at 6s \"p\""
        wait_all
        expect_code m2 10
        expect_said m2 "the host has left the match"
        # The guest's recording says why it ends, and its replay says so too.
        tail -n 1 "$work/m2/r.rec" | grep -q 'stop match-ended$' ||
            fail "the guest's recording does not end with the match ending"
        replay m2
        grep -q "the online match ended here for this machine" "$work/m2-replay/err.txt" ||
            fail "the replay did not say why it stopped"
        ;;
    refusals)
        # 150 virtual seconds: the fifth machine comes while the match still
        # runs, and even the debug build ends well within the time limit.
        start_host m1 --host 4 --max-time 150 --keys "$into_battle at 5s \"1\""
        # Stray datagrams first: the host ignores what is not ENet.
        for junk in "hello?" "$(head -c 200 /dev/urandom | tr -d '\0')" ""; do
            printf '%s' "$junk" >"/dev/udp/127.0.0.1/$port" || true
        done
        # A code of the right form that is not the host's; any case will do.
        join wrong "acdef-acdef"
        BKT_TEST_BUILD_FINGERPRINT=another join other_build "$code"
        wait "${pids[1]}" "${pids[2]}" || true
        expect_code wrong 12
        expect_said wrong "the join code is wrong"
        expect_said m1 "refused a machine: the join code is wrong"
        expect_code other_build 12
        expect_said other_build "different builds of the game"
        expect_said m1 "refused a machine: the two machines run different builds of the game"
        for m in 2 3 4; do
            join "m$m" "$code"
            joined "$m"
        done
        for _ in $(seq 100); do grep -q "4 of 4 machines are in" "$work/m1/err.txt" && break; sleep 0.1; done
        join fifth "$code"
        wait_all
        expect_code fifth 12
        expect_said fifth "the match is full"
        expect_said m1 "refused a machine: the match is full"
        for m in 2 3 4; do expect_same m1/t.jsonl "m$m/t.jsonl"; done
        ;;
    out_of_step)
        # A test-only switch makes machine 2's hash differ at its 40th checkpoint.
        start_host m1 --host 2 --max-time 30 --keys "$into_battle at 5s \"1\""
        BKT_TEST_OUT_OF_STEP_AT=40 join m2 "$code" --keys "at 6s \"p\""
        wait_all
        expect_code m1 11
        expect_code m2 11
        expect_said m1 "machine 2 went out of step with the host"
        expect_said m2 "this machine went out of step with the host"
        expect_said m2 "s into the game: the machines no longer showed the same game"
        [ -s "$work/m2/r.rec" ] || fail "no recording to compare"
        ;;
    out_of_step_three)
        # Machine 2 of 3 says a false hash: every machine is told it was machine 2.
        start_host m1 --host 3 --max-time 30 --keys "$into_battle at 5s \"1\""
        BKT_TEST_OUT_OF_STEP_AT=40 join m2 "$code" --keys "at 6s \"p\""
        joined 2
        join m3 "$code" --keys "at 6s \"k\""
        wait_all
        for m in m1 m2 m3; do expect_code $m 11; done
        expect_said m1 "machine 2 went out of step with the host"
        expect_said m2 "this machine went out of step with the host"
        expect_said m3 "machine 2 went out of step with the host"
        ;;
    shared_end_at_limit | shared_end_of_keys)
        # Every machine of a match ends at one virtual time for one reason: the
        # host's limit falling while the game waits for a key and a guest still
        # has keys after it; or every script running out before the limit, at
        # different times. Each shape a few times, as the timing varies.
        typing=""
        for ((i = 1; i <= 104; ++i)); do typing+="wait 50ms \"x\" "; done
        for round in 1 2 3; do
            rm -rf "$work"/m*
            if [ "$case_name" = shared_end_at_limit ]; then
                start_host m1 --host 2 --max-time 5 --keys '"n" enter'
                join m2 "$code" --keys "$typing"
                count=2
            else
                # The last script to end ends on a picture, not a key.
                start_host m1 --host 3 --max-time 30 --keys '"n" enter at 2s "x" at 4s shot s.png'
                join m2 "$code" --keys 'at 1s "p" at 1.5s "q"'
                joined 2
                join m3 "$code" --keys 'at 3s "k"'
                count=3
            fi
            wait_all
            for ((m = 2; m <= count; ++m)); do
                [ "$(exit_code_of m1)" = "$(exit_code_of "m$m")" ] ||
                    fail "round $round: m1 ended with $(exit_code_of m1), m$m with $(exit_code_of "m$m")"
                expect_same m1/t.jsonl "m$m/t.jsonl"
                expect_same m1/r.rec "m$m/r.rec"
            done
            expect_code m1 3
        done
        ;;
    *) fail "no such case" ;;
esac
echo "ok ($case_name)"
