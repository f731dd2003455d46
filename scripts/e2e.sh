#!/usr/bin/env bash
# End-to-end tests: the real program (build/src/app/velmarinth) under Xvfb,
# driven by WebKitWebDriver. Each test file gets its own display and driver.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe="$root/build/src/app/velmarinth"
if [ ! -x "$exe" ]; then
  echo "e2e: $exe is missing; run scripts/build.sh first" >&2
  exit 1
fi
for tool in Xvfb WebKitWebDriver xdotool import dbus-run-session ffmpeg; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is not installed (scripts/setup.sh)" >&2; exit 1; }
done
cd "$root/web"
exec npx vitest run --config e2e/vitest.config.ts "$@"
