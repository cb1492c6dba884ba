#!/usr/bin/env bash
# The browser version's goals, measured in headless Chromium (not a test):
# size of the .wasm and .js gzipped, time from page load to the first picture,
# and the CPU share of the page's renderer process during a mode-4 battle.
# Usage: bench/web_page.sh [SECONDS_OF_BATTLE [VIEWPORT]] [gamepad] [webgl]
#   VIEWPORT: 1280x960 unless given.
#   gamepad: a fake gamepad (navigator.getGamepads replaced) is connected, so
#   the page polls it all along.
#   webgl: the page draws through WebGL though this Chromium does it in
#   software (?webgl), where it would otherwise scale by its script.
set -euo pipefail
seconds=10
viewport=1280x960
mode=()
for argument in "$@"; do
    case "$argument" in
        gamepad) mode+=(--gamepad) ;;
        webgl) mode+=(--webgl) ;;
        *x*) viewport="$argument" ;;
        *[!0-9]*|"") echo "usage: $0 [SECONDS_OF_BATTLE [VIEWPORT]] [gamepad] [webgl]" >&2; exit 2 ;;
        *) seconds="$argument" ;;
    esac
done
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/ensure_packages.sh"
ensure_packages "${BKT_WEB_PACKAGES[@]}" "${BKT_BROWSER_TEST_PACKAGES[@]}"
"$here/scripts/build_wasm.sh" web >/dev/null
source "$here/tests/browser/browser_driver.sh"
ensure_browser_driver "$here/build-web/browser-driver"
export BKT_BROWSER_DRIVER="$here/build-web/browser-driver"
exec node "$here/bench/web_page.mjs" --web "$here/web" --chromium "$(command -v chromium)" \
    --site "$here/build-web/site" --seconds "$seconds" --viewport "$viewport" "${mode[@]}"
