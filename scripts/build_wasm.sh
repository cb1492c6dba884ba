#!/usr/bin/env bash
# Builds the game with Emscripten into build-wasm-FLAVOUR/.
#   node: the headless runner for node, build-wasm-node/boundarium.js (+ .wasm);
#         run it as `node --no-experimental-fetch build-wasm-node/boundarium.js --headless ...`
# Usage: scripts/build_wasm.sh node
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-node}
case "$flavour" in
    node) ;;
    *) echo "usage: $0 node" >&2; exit 2 ;;
esac
source scripts/ensure_packages.sh
ensure_packages "${BKT_WASM_PACKAGES[@]}"

# emcc's own JavaScript tools come from Debian's node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
build="build-wasm-$flavour"
mkdir -p "$build"
# Two builds at once in one folder would trip over each other.
exec 9>"$build/.build-lock"
flock 9
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBKT_WINDOW=OFF -DBKT_TESTS=OFF \
    -DBKT_WASM_FLAVOUR="$flavour" >/dev/null
cmake --build "$build" -j "${BKT_BUILD_JOBS:-4}" --target boundarium
