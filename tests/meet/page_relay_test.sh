#!/usr/bin/env bash
# Two pages in headless Chromium on this machine reach each other only through
# the meeting point's relay (coturn, with the credentials the server hands the
# pages), and say so (page_relay_test.mjs). Talks to loopback only.
# Usage: page_relay_test.sh WORK_DIR   (the browser version must be built: ./web build)
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
source "$source_dir/tests/browser/browser_driver.sh"
site="$source_dir/build-web/site"
if [ ! -e "$site/index.html" ]; then
    echo "The browser version is not built: run ./web build (./test does)" >&2
    exit 1
fi
chromium="$(command -v chromium || true)"
if [ -z "$chromium" ]; then
    echo "chromium is not on PATH (scripts/ensure_packages.sh installs it)" >&2
    exit 1
fi
work="$(mkdir -p "$1" && cd "$1" && pwd)"
ensure_browser_driver "$work/browser-driver"
export BKT_BROWSER_DRIVER="$work/browser-driver"
run="$(mktemp -d "$work/run-XXXXXX")"
trap 'rm -rf "$run"' EXIT
timeout --kill-after=5 90 node "$source_dir/tests/meet/page_relay_test.mjs" \
    --chromium "$chromium" --site "$site" --work "$run"
