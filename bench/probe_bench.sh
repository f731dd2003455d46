#!/usr/bin/env bash
# Builds and runs the media-probe benchmark: probe_media against ffprobe and
# mediainfo on the same files. Usage: bench/probe_bench.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j4 --target probe_bench
"$build/bench/probe_bench"
