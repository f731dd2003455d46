#!/usr/bin/env bash
# Sorting benchmark of the real program (bench/sort_bench.ts): 200 clips sorted
# by real keystrokes; keystroke to the next clip's first frame, and checksums.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$root/web"
exec npx vite-node ../bench/sort_bench.ts "$@"
