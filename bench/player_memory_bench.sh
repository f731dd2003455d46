#!/usr/bin/env bash
# Player memory benchmark of the real program (bench/player_memory_bench.ts):
# the web process's growth (PSS) per clip the player takes, by real keys.
# Usage: player_memory_bench.sh [next|same|reject|alone|play] [steps or seconds] [folder of clips]
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$root/web"
exec npx vite-node ../bench/player_memory_bench.ts "$@"
