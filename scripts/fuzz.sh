#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) into build-fuzz/ and runs each for a while, seeded with media
# files made by ffmpeg. Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz"
targets=(fuzz_mp4 fuzz_matroska fuzz_audio fuzz_ffprobe_report fuzz_bridge_message fuzz_media_request)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DVM_FUZZ=ON -DVM_BUILD_TESTS=OFF -DVM_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build "$build" -j4 --target "${targets[@]}"

corpus="$build/corpus"
if [ ! -f "$corpus/.made" ]; then
  mkdir -p "$corpus"/{fuzz_mp4,fuzz_matroska,fuzz_audio,fuzz_ffprobe_report}
  v="-f lavfi -i testsrc=size=64x48:rate=10:duration=1"
  a="-f lavfi -i sine=duration=1"
  ff() { ffmpeg -nostdin -v error -y "$@"; }
  ff $v $a -c:v libx264 -preset ultrafast -c:a aac "$corpus/fuzz_mp4/clip.mp4"
  ff $v $a -c:v libx264 -preset ultrafast -c:a aac -movflags +faststart "$corpus/fuzz_mp4/faststart.mp4"
  ff $v $a -c:v libx264 -preset ultrafast -c:a aac "$corpus/fuzz_matroska/clip.mkv"
  ff $v -c:v libvpx -deadline realtime -f webm -live 1 "$corpus/fuzz_matroska/live.webm"
  # The audio target's first byte picks the kind, in AudioKind's order.
  i=0
  for spec in "mp3:-c:a libmp3lame" "m4a:-c:a aac" "wav:-c:a pcm_s16le" "ogg:-c:a libvorbis" "flac:-c:a flac" \
    "opus:-c:a libopus"; do
    ext=${spec%%:*}
    # shellcheck disable=SC2086
    ff $a ${spec#*:} "$corpus/tone.$ext"
    { printf "\\x$(printf %02x $i)"; cat "$corpus/tone.$ext"; } >"$corpus/fuzz_audio/tone.$ext"
    rm "$corpus/tone.$ext"
    i=$((i + 1))
  done
  ffprobe -v error -show_entries "stream=width,height,duration:stream_disposition=attached_pic:format=duration,bit_rate" \
    -of json "$corpus/fuzz_mp4/clip.mp4" >"$corpus/fuzz_ffprobe_report/video.json"
  ffprobe -v error -select_streams a -show_entries "stream=index:stream_tags=name,title" -of json \
    "$corpus/fuzz_matroska/clip.mkv" >"$corpus/fuzz_ffprobe_report/audio.json"
  touch "$corpus/.made"
fi

# Seeds for the bridge and the media server's request rules.
mkdir -p "$corpus/fuzz_bridge_message" "$corpus/fuzz_media_request"
printf '%s' '{"cmd":"stat_dir","args":{"path":"/tmp"}}' >"$corpus/fuzz_bridge_message/own.json"
printf '%s' '{"cmd":"plugin:fs|read_text_file","args":{"path":"/a"}}' >"$corpus/fuzz_bridge_message/plugin.json"
printf '%s' '/0123456789abcdef0123456789abcdef/home/a%20b.mp4' >"$corpus/fuzz_media_request/path.txt"
printf '%s' 'bytes=2-5' >"$corpus/fuzz_media_request/range.txt"

status=0
for t in "${targets[@]}"; do
  echo "== $t for ${seconds}s"
  mkdir -p "$build/findings/$t"
  "$build/fuzz/$t" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 -timeout=5 \
    -artifact_prefix="$build/findings/$t/" "$corpus/$t" 2>&1 | tail -n 3 || status=1
done
exit $status
