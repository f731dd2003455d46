#!/usr/bin/env bash
# Sets up, builds and starts velmarinth. Without a display it starts the
# program under a virtual display (Xvfb), says so, and saves a screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exe="$root/build/src/app/velmarinth"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe"
fi

shot="$root/build/velmarinth-screenshot.png"
echo "run: no display found; starting velmarinth under a virtual display (Xvfb :97)."
Xvfb :97 -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=""
stop() {
  # The program runs in its own process group (setsid): end all of it, then the display.
  if [ -n "$app" ]; then kill -TERM -- "-$app" 2>/dev/null || true; fi
  kill "$xvfb" 2>/dev/null || true
}
trap stop EXIT
trap 'exit 130' INT TERM
export DISPLAY=:97
sleep 1
setsid dbus-run-session -- "$exe" &
app=$!
sleep "${VM_SCREENSHOT_DELAY:-5}"
import -window root "$shot"
echo "run: velmarinth is running on the virtual display; screenshot of its window: $shot"
echo "run: press Ctrl+C to stop."
wait "$app"
