#!/usr/bin/env bash
# Builds and runs the benchmarks of bench/ (never part of scripts/test.sh).
# Usage: scripts/bench.sh [benchmark-name …]   (default: every benchmark)
# A benchmark registers itself in bench/CMakeLists.txt with vm_add_bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
jobs=$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVM_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target vm_benchmarks -j "$jobs"

if [ $# -gt 0 ]; then
  names=("$@")
else
  mapfile -t names < <(grep -v '^\s*$' "$build/bench/benchmarks.txt")
fi

# Benchmarks that draw (the player) need a display: a virtual one when there is none.
with_display=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  with_display=(xvfb-run -a -s "-screen 0 1600x900x24 -nolisten tcp" dbus-run-session --)
fi

status=0
for name in "${names[@]}"; do
  echo "== $name"
  "${with_display[@]}" "$build/bench/$name" || status=1
done
exit $status
