#!/usr/bin/env bash
# Load on one meeting point (./web's server and its coturn) on loopback: 250
# simulated machines in 125 matches, half of them relayed, sending game-sized
# datagrams at game rates, while one address tries to take every limit;
# prints the servers' CPU and memory, the relay's added delay and the losses.
# usage: bench/meet_load.sh [--matches N] [--seconds S] [--rate R] [--workers W] [--no-greedy]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/ensure_packages.sh"
ensure_packages python3 python3-aiohttp coturn
python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec "$python" "$here/bench/meet_load.py" "$@"
