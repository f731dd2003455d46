#!/usr/bin/env bash
# An arrow key held down in the grid (bench/held_keys_bench.ts): how far the
# moves trail the key, with thumbnails on and off.
set -euo pipefail
bench=$(dirname "$(readlink -f "$0")")
cd "$bench/../web"
exec npx vite-node "$bench/held_keys_bench.ts"
