#!/usr/bin/env bash
# The computer players in the browser version, in headless Chromium.
# Usage: computer_page_test.sh WORK_DIR
# puppeteer-core (npm) is installed into WORK_DIR; everything the test writes
# goes to WORK_DIR or a temporary folder.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mkdir -p "$1" && cd "$1" && pwd)"
source "$source_dir/tests/browser/browser_driver.sh"
ensure_browser_driver "$work/browser-driver"

chromium="$(command -v chromium || true)"
if [ -z "$chromium" ]; then
    echo "chromium is not on PATH (scripts/ensure_packages.sh installs it)" >&2
    exit 1
fi
if [ ! -e "$source_dir/build-web/site/boundarium.wasm" ]; then
    echo "The browser version is not built: run ./web build (./test does)" >&2
    exit 1
fi
export BKT_BROWSER_DRIVER="$work/browser-driver"
exec node "$source_dir/tests/browser/computer_page_test.mjs" --web "$source_dir/web" \
    --chromium "$chromium"
