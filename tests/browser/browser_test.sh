#!/usr/bin/env bash
# The browser test: headless Chromium plays the browser version served by ./web.
# Usage: browser_test.sh NATIVE_BINARY WORK_DIR [SHARP_SCALE_TOOL]
# SHARP_SCALE_TOOL (sharp_scale_picture, built with the window) scales a
# screenshot as the window does; without it that comparison is skipped.
# puppeteer-core (npm) is installed into WORK_DIR; everything the test writes
# goes to WORK_DIR or a temporary folder.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mkdir -p "$2" && cd "$2" && pwd)"
scaler="${3:-}"
source "$source_dir/tests/browser/browser_driver.sh"
ensure_browser_driver "$work/browser-driver"

chromium="$(command -v chromium || true)"
if [ -z "$chromium" ]; then
    echo "chromium is not on PATH (scripts/ensure_packages.sh installs it)" >&2
    exit 1
fi
site="$source_dir/build-web/site"
if [ ! -e "$site/boundarium.wasm" ]; then
    echo "The browser version is not built: run ./web build (./test does)" >&2
    exit 1
fi
export BKT_BROWSER_DRIVER="$work/browser-driver"
exec node "$source_dir/tests/browser/browser_test.mjs" --binary "$binary" \
    --web "$source_dir/web" --chromium "$chromium" --site "$site" --scaler "$scaler"
