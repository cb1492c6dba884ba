#!/usr/bin/env bash
# The browser's online play, measured (not a test): two headless Chromiums,
# each on a machine of its own (a network namespace), play a mode-4 battle
# hosted and joined through ./web's signalling, over a plain link and over a
# lossy one (40 +- 20 ms each way, 2 % of UDP lost). For each page: the CPU
# share of its processes (the renderer's goal is at most 12 % of a core) and
# the bytes a second its data channels send and receive.
# Usage: bench/web_online.sh [SECONDS_OF_BATTLE [plain]]   (needs root, as the test does)
#   plain: the plain link only
set -euo pipefail
seconds=${1:-10}
links=${2:-both}
case "$seconds/$links" in
    '' | *[!0-9]*/* | */*[!a-z]*) echo "usage: $0 [SECONDS_OF_BATTLE [plain]]" >&2; exit 2 ;;
esac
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
    node "$here/bench/web_online.mjs" --web "$here/web" --chromium "$(command -v chromium)" \
        --work "$work/$name" --link "$name" --seconds "$seconds" \
        --namespace-a "$link_a" --address-a "$addr_a" --namespace-b "$link_b" --address-b "$addr_b"
    lossy_link_down
}
measure plain plain_link_up
[ "$links" = plain ] || measure "40 +- 20 ms, 2 % loss" lossy_link_up 40 20 2
