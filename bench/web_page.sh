#!/usr/bin/env bash
# The browser version's goals, measured in headless Chromium (not a test):
# size of the .wasm and .js gzipped, time from page load to the first picture,
# and the CPU share of the page's renderer process during a mode-4 battle.
# Usage: bench/web_page.sh [SECONDS_OF_BATTLE] [gamepad]
#   gamepad: a fake gamepad (navigator.getGamepads replaced) is connected, so
#   the page polls it all along.
set -euo pipefail
case "${2:-}" in
    "") mode=() ;;
    gamepad) mode=(--gamepad) ;;
    *) echo "usage: $0 [SECONDS_OF_BATTLE] [gamepad]" >&2; exit 2 ;;
esac
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/ensure_packages.sh"
ensure_packages "${BKT_WEB_PACKAGES[@]}" "${BKT_BROWSER_TEST_PACKAGES[@]}"
"$here/scripts/build_wasm.sh" web >/dev/null
source "$here/tests/browser/browser_driver.sh"
ensure_browser_driver "$here/build-web/browser-driver"
export BKT_BROWSER_DRIVER="$here/build-web/browser-driver"
exec node "$here/bench/web_page.mjs" --web "$here/web" --chromium "$(command -v chromium)" \
    --site "$here/build-web/site" --seconds "${1:-10}" "${mode[@]}"
