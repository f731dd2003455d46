#!/usr/bin/env bash
# Builds the page (Vite) and the native program (CMake) into build/.
# Usage: scripts/build.sh [extra cmake -D options]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${VM_JOBS:-$(nproc)}

(cd "$root/web" && npm run --silent build)

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$root/build" -j "$jobs"
