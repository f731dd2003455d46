#!/usr/bin/env bash
# Benchmarks (never part of the test run): every bench/*_bench.* script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for bench in "$root"/bench/*_bench.*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" "$@" || status=1
done
exit $status
