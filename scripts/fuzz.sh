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

# Seeds for the readers' harder paths, made from the files above: a
# fragmented MP4, a Matroska file whose SeekHead is blanked out (a Void of
# the same size) and whose Info and Tracks come after the Clusters, and an MP3
# with junk between its ID3v2 tag and the first frame.
# The unsigned bytes [offset, offset + n) of a file, one a line.
bytes_at() { od -An -tu1 -v -j "$2" -N "$3" "$1" | tr -s ' ' '\n' | sed '/^$/d'; }
# The first offset at or after $3 where the bytes $2 (grep -P escapes) occur.
find_at() {
  LC_ALL=C grep -obUaP "$2" "$1" | awk -F: -v from="$3" '$1 >= from && !found { print $1; found = 1 }'
}
# The end of the EBML element whose ID ($3 bytes long) starts at $2.
element_end() {
  local at=$(($2 + $3)) first len=1 mask=128 size i
  first=$(bytes_at "$1" "$at" 1)
  while [ $((first & mask)) -eq 0 ]; do
    len=$((len + 1))
    mask=$((mask >> 1))
  done
  size=$((first & (mask - 1)))
  for i in $(bytes_at "$1" $((at + 1)) $((len - 1))); do size=$(((size << 8) | i)); done
  echo $((at + len + size))
}
# Bytes [from, to) of a file.
slice() { dd if="$1" iflag=skip_bytes,count_bytes skip="$2" count=$(($3 - $2)) status=none; }
# A number as $2 big-endian bytes.
be_bytes() {
  local i
  for ((i = $2 - 1; i >= 0; i--)); do printf "\\x$(printf %02x $((($1 >> (8 * i)) & 255)))"; done
}
if [ ! -f "$corpus/.made-late" ]; then
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=1 -f lavfi -i sine=duration=1 \
    -c:v libx264 -preset ultrafast -g 5 -c:a aac -movflags frag_keyframe+empty_moov "$corpus/fuzz_mp4/fragmented.mp4"

  mkv="$corpus/fuzz_matroska/clip.mkv"
  head_at=$(find_at "$mkv" '\x11\x4D\x9B\x74' 0)  # SeekHead
  head_end=$(element_end "$mkv" "$head_at" 4)
  info_at=$(find_at "$mkv" '\x15\x49\xA9\x66' "$head_end")
  tracks_at=$(find_at "$mkv" '\x16\x54\xAE\x6B' "$info_at")
  tracks_end=$(element_end "$mkv" "$tracks_at" 4)
  void=$((head_end - head_at - 9))  # one ID byte, eight size bytes
  {
    slice "$mkv" 0 "$head_at"
    printf '\xec\x01'
    be_bytes "$void" 7
    head -c "$void" /dev/zero
    slice "$mkv" "$head_end" "$info_at"
    slice "$mkv" "$tracks_end" "$(stat -c %s "$mkv")"
    slice "$mkv" "$info_at" "$tracks_end"
  } >"$corpus/fuzz_matroska/late-metadata.mkv"

  mp3="$corpus/mp3.tmp"
  ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=1 -c:a libmp3lame -f mp3 "$mp3"
  read -r -a tag_size <<<"$(bytes_at "$mp3" 6 4 | tr '\n' ' ')"
  tag_end=$((10 + (tag_size[0] << 21 | tag_size[1] << 14 | tag_size[2] << 7 | tag_size[3])))
  {
    printf '\x00'  # the MPEG kind
    slice "$mp3" 0 "$tag_end"
    printf 'junk \xff\xfb\x90\x64 not a frame'
    head -c 600 /dev/zero
    slice "$mp3" "$tag_end" "$(stat -c %s "$mp3")"
  } >"$corpus/fuzz_audio/junk-after-tag.mp3"
  rm "$mp3"
  touch "$corpus/.made-late"
fi

# Seeds for the bridge and the media server's request rules (a clip for its
# look at where an MP4 keeps its index).
mkdir -p "$corpus/fuzz_bridge_message" "$corpus/fuzz_media_request"
printf '%s' '{"cmd":"stat_dir","args":{"path":"/tmp"}}' >"$corpus/fuzz_bridge_message/own.json"
printf '%s' '{"cmd":"plugin:fs|read_text_file","args":{"path":"/a"}}' >"$corpus/fuzz_bridge_message/plugin.json"
printf '%s' '/0123456789abcdef0123456789abcdef/home/a%20b.mp4' >"$corpus/fuzz_media_request/path.txt"
printf '%s' 'bytes=2-5' >"$corpus/fuzz_media_request/range.txt"
cp "$corpus/fuzz_mp4/clip.mp4" "$corpus/fuzz_media_request/index-last.mp4"

status=0
for t in "${targets[@]}"; do
  echo "== $t for ${seconds}s"
  mkdir -p "$build/findings/$t"
  "$build/fuzz/$t" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 -timeout=5 \
    -artifact_prefix="$build/findings/$t/" "$corpus/$t" 2>&1 | tail -n 3 || status=1
done
exit $status
