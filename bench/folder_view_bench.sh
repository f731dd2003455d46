#!/usr/bin/env bash
# Folder view benchmark (bench/folder_view_bench.ts): opening 10,000 and 60,000
# clips, scrolling the 60,000 grid, thumbnails where it stops, memory.
set -euo pipefail
bench=$(dirname "$(readlink -f "$0")")
cd "$bench/../web"
exec npx vite-node "$bench/folder_view_bench.ts"
