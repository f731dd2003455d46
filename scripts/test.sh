#!/usr/bin/env bash
# Sets up, builds and runs every test: native (CTest), page (svelte-check,
# Vitest) and end to end (the real program under Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DVM_WERROR=ON

status=0
echo "== page: type check and unit tests"
(cd "$root/web" && npm run --silent check && npm run --silent format:check && npx vitest run) || status=1

echo "== native: ctest"
(cd "$root/build" && ctest --output-on-failure -j "$(nproc)") || status=1

if [ -x "$root/scripts/e2e.sh" ]; then
  echo "== end to end"
  "$root/scripts/e2e.sh" || status=1
fi
exit $status
