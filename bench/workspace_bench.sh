#!/usr/bin/env bash
# Workspace benchmarks in the real program: opening folders, probing
# durations, thumbnails. Needs a build (the page bundle is made on the fly).
# Usage: bench/workspace_bench.sh [open] [probe] [thumbnails]   (default: all)
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$root/web"
exec npx vite-node ../bench/workspace_bench.ts "$@"
