#!/usr/bin/env bash
# ./web serve as a player meets it: ports it refuses, a port already taken,
# and the game's code sent gzip-compressed only to a client that accepts it.
# Talks to 127.0.0.1 only; every server it starts is stopped on the way out.
# Usage: web_script_test.sh   (the browser version must be built: ./web build)
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
web="$source_dir/web"
site="$source_dir/build-web/site"
if [ ! -e "$site/boundarium.wasm" ]; then
    echo "The browser version is not built: run ./web build (./test does)" >&2
    exit 1
fi
work="$(mktemp -d)"
server_pids=()
cleanup() {
    local pid
    for pid in "${server_pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}
ok() { echo "ok   $*"; }

# start_in_group NAME COMMAND...: runs it in a process group of its own, output
# in $work/NAME.out and .err; its group is stopped at the end.
start_in_group() {
    local name="$1"
    shift
    setsid "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null &
    server_pids+=("$!")
}
# wait_for_port NAME: the port the program printed, once it printed one.
wait_for_port() {
    local i
    for i in $(seq 1 100); do
        if grep -qo 'port [0-9]*' "$work/$1.out" 2>/dev/null; then
            grep -o 'port [0-9]*' "$work/$1.out" | head -1 | cut -d' ' -f2
            return 0
        fi
        sleep 0.1
    done
    echo "no port printed by $1: $(cat "$work/$1.out" "$work/$1.err")" >&2
    return 1
}

# ---- Ports out of range or not numbers: refused before anything starts ------
for port in 65536 99999 123456 -1 8o80 ''; do
    code=0
    timeout 20 "$web" serve --port "$port" >"$work/bad.out" 2>"$work/bad.err" || code=$?
    if [ "$code" -ne 2 ] || ! grep -q "from 0 to 65535" "$work/bad.err" ||
        [ -s "$work/bad.out" ]; then
        fail "--port '$port': exit $code, stdout '$(cat "$work/bad.out")'," \
            "stderr '$(cat "$work/bad.err")' (want exit 2, nothing on stdout, a message" \
            "naming 0 to 65535)"
    else
        ok "--port '$port' refused with exit 2: $(cat "$work/bad.err")"
    fi
done

# ---- A port already taken: said so, with the way out, and no address -------
start_in_group holder python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print("port", s.getsockname()[1], flush=True)
time.sleep(120)'
taken=$(wait_for_port holder)
code=0
timeout 20 "$web" serve --port "$taken" >"$work/taken.out" 2>"$work/taken.err" || code=$?
if [ "$code" -eq 1 ] && grep -q "port $taken is taken" "$work/taken.err" &&
    grep -q -- "--port 0" "$work/taken.err" && ! grep -q Traceback "$work/taken.err" &&
    ! grep -q http "$work/taken.out"; then
    ok "a taken port: exit 1, $(cat "$work/taken.err")"
else
    fail "a taken port: exit $code, stdout '$(cat "$work/taken.out")', stderr" \
        "'$(cat "$work/taken.err")' (want exit 1, the port named taken, --port 0 suggested," \
        "no address printed)"
fi

# ./web builds and then serves: the taken port is said before the build.
code=0
timeout 60 "$web" --port "$taken" >"$work/taken.out" 2>"$work/taken.err" || code=$?
if [ "$code" -eq 1 ] && grep -q "port $taken is taken" "$work/taken.err" &&
    [ ! -s "$work/taken.out" ]; then
    ok "a taken port, with a build asked for: exit 1 before building"
else
    fail "a taken port with a build: exit $code, stdout '$(head -3 "$work/taken.out")', stderr" \
        "'$(cat "$work/taken.err")' (want exit 1 and no build)"
fi

# ---- Compressed responses -----------------------------------------------------
start_in_group server "$web" serve --port 0
port=$(wait_for_port server)
# fetch NAME ACCEPT_ENCODING: headers to $work/headers, body to $work/body.
fetch() {
    local accept=()
    [ -n "$2" ] && accept=(-H "Accept-Encoding: $2")
    curl -sS --max-time 10 --noproxy '*' "${accept[@]}" -D "$work/headers" -o "$work/body" \
        "http://127.0.0.1:$port/$1"
}
header() { grep -i "^$1:" "$work/headers" | cut -d: -f2- | tr -d ' \r'; }
# name, Accept-Encoding, the Content-Encoding wanted ('' for none)
while read -r name accept encoding; do
    [ "$accept" = - ] && accept=""
    [ "$encoding" = - ] && encoding=""
    fetch "$name" "$accept"
    if [ "$encoding" = gzip ]; then
        gunzip -c <"$work/body" >"$work/unpacked" 2>/dev/null || : >"$work/unpacked"
    else
        cp "$work/body" "$work/unpacked"
    fi
    what="$name with Accept-Encoding '$accept'"
    if [ "$(header Content-Encoding)" != "$encoding" ]; then
        fail "$what: Content-Encoding '$(header Content-Encoding)' (want '$encoding')"
    elif [ "$name" != index.html ] && [ "$(header Vary)" != Accept-Encoding ]; then
        fail "$what: Vary '$(header Vary)' (want Accept-Encoding)"
    elif [ "$(header Content-Length)" != "$(stat -c %s "$work/body")" ]; then
        fail "$what: Content-Length $(header Content-Length), $(stat -c %s "$work/body") bytes came"
    elif ! cmp -s "$work/unpacked" "$site/$name"; then
        fail "$what: the bytes are not the file's"
    else
        ok "$what: Content-Encoding '$encoding', $(stat -c %s "$work/body") bytes," \
            "Content-Type $(header Content-Type)"
    fi
done <<'EOF'
boundarium.wasm gzip gzip
boundarium.js gzip,deflate,br gzip
boundarium.wasm - -
boundarium.js identity -
boundarium.js gzip;q=0 -
boundarium.wasm *;q=0.5 gzip
boundarium.wasm *;q=1,gzip;q=0 -
index.html gzip -
EOF
fetch boundarium.wasm gzip
[ "$(header Content-Type)" = application/wasm ] ||
    fail "boundarium.wasm is sent as '$(header Content-Type)' (want application/wasm)"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all ./web checks passed"
