#!/usr/bin/env bash
# Desktops and pages in one match through the meeting point's bridge: the
# meeting point and headless desktops on one machine, Chromium on another
# (network namespaces joined by a plain link, tests/net/lossy_link.sh); a
# desktop hosts and a page joins, a page hosts and a desktop joins, and four
# machines of both kinds with the host on either side (bridge_browser_test.mjs).
# Usage: bridge_browser_test.sh NATIVE_BINARY BRIDGE_PROGRAM WORK_DIR
# Exit 77 (skipped) where the machine cannot make the link: not root, no
# namespaces. puppeteer-core (npm) is installed into WORK_DIR; each run works
# in a folder of its own there, removed at the end.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
source "$source_dir/tests/net/lossy_link.sh"
source "$source_dir/tests/browser/browser_driver.sh"
reason=""
rc=0
reason=$(plain_link_possible) || rc=$?
if [ "$rc" = 1 ]; then
    echo "SKIPPED: a desktop and a browser on two machines need root and network namespaces:" \
        "$reason"
    exit 77
fi
[ "$rc" = 0 ] || { echo "FAIL: $reason" >&2; exit 1; }
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
bridge="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
work="$(mkdir -p "$3" && cd "$3" && pwd)"
chromium="$(command -v chromium || true)"
[ -n "$chromium" ] || { echo "chromium is not on PATH (scripts/ensure_packages.sh installs it)" >&2; exit 1; }
/usr/bin/python3 -c 'import aiortc' 2>/dev/null ||
    { echo "python3-aiortc is not installed (scripts/ensure_packages.sh installs it)" >&2; exit 1; }
ensure_browser_driver "$work/browser-driver"
export BKT_BROWSER_DRIVER="$work/browser-driver"
run="$(mktemp -d "$work/run-XXXXXX")"

driver_pid=""
finish() {
    if [ -n "$driver_pid" ]; then
        kill "$driver_pid" 2>/dev/null || true
        wait "$driver_pid" 2>/dev/null || true
    fi
    # Also ends whatever the driver left running in the namespaces.
    lossy_link_down
    rm -rf "$run"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

plain_link_up
trap finish EXIT  # the link's own trap would leave the driver running
# In the background, so that TERM ends the wait at once and the trap runs.
timeout --kill-after=5 400 node "$source_dir/tests/browser/bridge_browser_test.mjs" \
    --binary "$binary" --bridge "$bridge" --chromium "$chromium" --work "$run" \
    --web "$source_dir/web" --namespace-a "$link_a" --address-a "$addr_a" \
    --namespace-b "$link_b" &
driver_pid=$!
code=0
wait "$driver_pid" || code=$?
driver_pid=""
[ "$code" != 124 ] || { echo "FAIL: the machines gave no answer in 400 s" >&2; exit 1; }
[ "$code" = 0 ] || { echo "FAIL: the driver ended with $code" >&2; exit 1; }
# The driver closed its browser, its desktops and its server: nothing is left.
left=""
for _ in $(seq 50); do
    left="$(ip netns pids "$link_a"; ip netns pids "$link_b")"
    [ -z "$left" ] && break
    sleep 0.1
done
if [ -n "$left" ]; then
    echo "FAIL: processes left in the namespaces:" >&2
    ps -o pid,args -p "$(echo "$left" | paste -sd,)" >&2 || true
    exit 1
fi
echo "ok: desktops and pages play in one match through the bridge, 2 and 4 machines, host on either side"
