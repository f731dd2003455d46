#!/usr/bin/env bash
# The first folder's thumbnails after a start, phase by phase, over several
# starts (VM_BENCH_STARTS, default 3). Needs a build.
# Usage: bench/thumbnail_phases_bench.sh
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$root/web"
exec npx vite-node ../bench/thumbnail_phases_bench.ts "$@"
