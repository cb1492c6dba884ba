#!/usr/bin/env bash
# Builds the game with Emscripten.
#   node: the headless runner for node, build-wasm-node/boundarium.js (+ .wasm);
#         run it as `node --no-experimental-fetch build-wasm-node/boundarium.js --headless ...`
#   web:  the browser version, build-web/site/ (index.html, boundarium.js, boundarium.wasm);
#         ./web serves it
# Usage: scripts/build_wasm.sh node|web
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-node}
case "$flavour" in
    node) build="build-wasm-node" target=boundarium ;;
    web) build="build-web" target=boundarium_web ;;
    *) echo "usage: $0 node|web" >&2; exit 2 ;;
esac
source scripts/ensure_packages.sh
source scripts/build_jobs.sh
source scripts/quiet_build.sh
ensure_packages "${BKT_WASM_PACKAGES[@]}"

# emcc's own JavaScript tools come from Debian's node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
mkdir -p "$build"
# Two builds at once in one folder would trip over each other.
exec 9>"$build/.build-lock"
flock 9
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBKT_WINDOW=OFF -DBKT_TESTS=OFF \
    -DBKT_WASM_FLAVOUR="$flavour" >/dev/null
quiet_build "$build" -j "$BKT_BUILD_JOBS" --target "$target"
