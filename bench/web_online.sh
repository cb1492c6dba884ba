#!/usr/bin/env bash
# The browser's online play, measured (not a test): two headless Chromiums,
# each on a machine of its own (a network namespace), play a mode-4 battle
# hosted and joined through ./web's signalling, over a plain link and over a
# lossy one (40 +- 20 ms each way, 2 % of UDP lost); with three pages, the
# second machine has two. A single game runs beside them on the first
# machine, in a browser of its own. For each page: the CPU share of its
# processes (goal: an online page's renderer at most one point more than the
# single game's), the bytes a second its data channels send and receive, and
# its game time against wall time over two stretches of SECONDS_OF_BATTLE
# (goal: at least 99 % on the plain link, 98 % on the lossy one); and the
# pages' own round trip over a data channel while they play.
# Usage: bench/web_online.sh [SECONDS_OF_BATTLE [plain|both [PAGES]]]   (needs root, as the test does)
#   plain: the plain link only; PAGES: 2 (the default) or 3
set -euo pipefail
seconds=${1:-10}
links=${2:-both}
pages=${3:-2}
usage() {
    echo "usage: $0 [SECONDS_OF_BATTLE [plain|both [2|3]]]" >&2
    exit 2
}
case "$seconds" in '' | *[!0-9]*) usage ;; esac
case "$links" in plain | both) ;; *) usage ;; esac
case "$pages" in 2 | 3) ;; *) usage ;; esac
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/ensure_packages.sh"
ensure_packages "${BKT_WEB_PACKAGES[@]}" "${BKT_BROWSER_TEST_PACKAGES[@]}"
source "$here/tests/net/lossy_link.sh"
if ! reason=$(lossy_link_possible); then
    echo "$0: two machines need root, network namespaces, vde2 and nftables: $reason" >&2
    exit 1
fi
"$here/scripts/build_wasm.sh" web >/dev/null
source "$here/tests/browser/browser_driver.sh"
ensure_browser_driver "$here/build-web/browser-driver"
export BKT_BROWSER_DRIVER="$here/build-web/browser-driver"
work="$(mktemp -d)"
finish() {
    lossy_link_down
    rm -rf "$work"
}
trap finish EXIT

measure() {
    local name=$1
    shift
    "$@"
    trap finish EXIT  # the link's own trap would leave the folder behind
    mkdir "$work/$name"
    # The figures depend on how busy the machine is: its load goes with them.
    echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    node "$here/bench/web_online.mjs" --web "$here/web" --chromium "$(command -v chromium)" \
        --work "$work/$name" --link "$name" --seconds "$seconds" --pages "$pages" \
        --namespace-a "$link_a" --address-a "$addr_a" --namespace-b "$link_b" --address-b "$addr_b"
    lossy_link_down
}
measure plain plain_link_up
[ "$links" = plain ] || measure "40 +- 20 ms, 2 % loss" lossy_link_up 40 20 2
