#!/usr/bin/env bash
# Player open benchmark of the real program (bench/player_open_bench.ts): a
# real Enter on a clip of an opened folder → its first frame on the X screen,
# p50 and p95 over many clips, and PSS of all the program's processes.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$root/web"
exec npx vite-node ../bench/player_open_bench.ts "$@"
