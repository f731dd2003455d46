#!/usr/bin/env bash
# Enter → first frame of the clip player in the real program, p50 and p95
# over 32 clips, and PSS of all the program's processes while playing.
# Needs a build (scripts/build.sh); runs under its own Xvfb like the e2e tests.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$root/web"
exec npx vitest run --config e2e/measure.config.ts player-open
