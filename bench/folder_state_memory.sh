#!/usr/bin/env bash
# The page's structures for a folder of many clips, built in the web view's own
# script engine (bench/folder_state_memory.ts, bench/jsc_memory.py). CLIPS=n
# sets the number of clips (60,000 by default).
set -euo pipefail
bench=$(dirname "$(readlink -f "$0")")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$bench/../web"
# Modules that the folder data's index pulls in declare Svelte state: outside
# Svelte's compiler its runes are plain values.
npx esbuild "$bench/folder_state_memory.ts" --bundle --format=iife --target=es2022 --log-level=warning \
  --banner:js='var $state = (v) => v; $state.raw = (v) => v; var $derived = (v) => v; $derived.by = (f) => f(); var $effect = () => {};' \
  --outfile="$out/steps.js"
python3 "$bench/jsc_memory.py" "$out/steps.js" "${CLIPS:-60000}"
