#!/usr/bin/env bash
# Builds and runs the benchmarks (never part of the test run). Benchmarks that
# need a display run under a virtual one when there is none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
bench="$root/build/bench"

with_display=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  with_display=(xvfb-run -a -s "-screen 0 1600x900x24 -nolisten tcp" dbus-run-session --)
fi

echo "== player: loadfile to first frame"
"${with_display[@]}" "$bench/player_bench" 20 2>/dev/null | grep '^player:'
