# Installs the DevTools protocol client the browser test and the browser
# benchmark drive Chromium with, into a folder of the build tree.
# Usage: source tests/browser/browser_driver.sh; ensure_browser_driver DIR
BKT_PUPPETEER_VERSION=24.43.1
ensure_browser_driver() {
    local dir="$1"
    mkdir -p "$dir"
    (
        # Two test runs at once install it once.
        flock 9
        if [ -e "$dir/node_modules/puppeteer-core/package.json" ] &&
            grep -q "\"version\": \"$BKT_PUPPETEER_VERSION\"" \
                "$dir/node_modules/puppeteer-core/package.json"; then
            exit 0
        fi
        echo "Installing puppeteer-core $BKT_PUPPETEER_VERSION into $dir" >&2
        npm_config_cache="$dir/npm-cache" npm install --prefix "$dir" --no-audit --no-fund \
            --loglevel=error "puppeteer-core@$BKT_PUPPETEER_VERSION" >&2
    ) 9>"$dir/.install-lock"
}
