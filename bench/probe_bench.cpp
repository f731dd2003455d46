// probe_media against one ffprobe run and one mediainfo run per file, on the
// same set of ffmpeg-made files. Prints, per file, the warm time of
// probe_media, the bytes it read, the time of each external program and the
// ratios. Usage: probe_bench [folder to make the files in]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "probe/container_probe.h"
#include "probe/process_runner.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// An output file name and the ffmpeg input and encoding arguments placed between the fixed command
// prefix and the quoted output path.
struct Recipe {
  const char* name;
  const char* args;
};

// Short clips, the same 2-minute video with its index placed differently (plain, +faststart MOV,
// fragmented with an empty moov), Matroska, WebM and six audio-only formats.
const Recipe kRecipes[] = {
    {"short.mp4", "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v libx264 -preset ultrafast"},
    {"long.mp4",
     "-f lavfi -i testsrc=size=640x360:rate=30:duration=120 -f lavfi -i sine=duration=120 "
     "-c:v libx264 -preset ultrafast -c:a aac"},
    {"long-faststart.mov",
     "-f lavfi -i testsrc=size=640x360:rate=30:duration=120 -c:v libx264 -preset ultrafast "
     "-movflags +faststart"},
    {"long-fragmented.mp4",
     "-f lavfi -i testsrc=size=640x360:rate=30:duration=120 -f lavfi -i sine=duration=120 "
     "-c:v libx264 -preset ultrafast -g 30 -c:a aac -movflags frag_keyframe+empty_moov"},
    {"long.mkv",
     "-f lavfi -i testsrc=size=640x360:rate=30:duration=120 -f lavfi -i sine=duration=120 "
     "-c:v libx264 -preset ultrafast -c:a aac"},
    {"short.webm", "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v libvpx -deadline realtime -cpu-used 8"},
    {"tone.mp3", "-f lavfi -i sine=duration=60 -c:a libmp3lame -q:a 4"},
    {"tone.m4a", "-f lavfi -i sine=duration=60 -c:a aac"},
    {"tone.wav", "-f lavfi -i sine=duration=60 -c:a pcm_s16le"},
    {"tone.ogg", "-f lavfi -i sine=duration=60 -c:a libvorbis"},
    {"tone.opus", "-f lavfi -i sine=duration=60 -c:a libopus"},
    {"tone.flac", "-f lavfi -i sine=duration=60 -c:a flac"},
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Mean seconds of `runs` runs of an external program on `file`.
double time_program(const std::string& program, std::vector<std::string> args, const std::string& file, int runs) {
  // args is taken by value, so appending the file leaves the caller's list untouched; the file
  // goes last, after the options.
  args.push_back(file);
  const auto start = Clock::now();
  for (int i = 0; i < runs; ++i) {
    auto r = vm::probe::run_process(program, args);
    // Any failed start or non-zero exit ends the whole bench with status 1, so no failed run is
    // counted in a mean.
    if (!r || r.value().exit_code != 0) {
      std::fprintf(stderr, "%s failed on %s\n", program.c_str(), file.c_str());
      std::exit(1);
    }
  }
  // The mean includes process start-up; for example, 5 runs in 0.2 s give 40 ms each.
  return seconds_since(start) / runs;
}

}  // namespace

int main(int argc, char** argv) {
  // The default folder has a fixed name, so files made once are reused on later runs.
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "vm-probe-bench";
  fs::create_directories(folder);
  for (const Recipe& r : kRecipes) {
    const fs::path file = folder / r.name;
    // Files already there are kept, so only missing ones are generated.
    if (fs::exists(file)) continue;
    const std::string command = std::string("ffmpeg -nostdin -v error -y ") + r.args + " '" + file.string() + "'";
    if (std::system(command.c_str()) != 0) return 1;
  }
  const auto ffprobe = vm::probe::find_program("ffprobe");
  const auto mediainfo = vm::probe::find_program("mediainfo");
  if (!ffprobe || !mediainfo) {
    std::fprintf(stderr, "ffprobe and mediainfo are needed\n");
    return 1;
  }
  // Limits ffprobe to video streams and a few fields in JSON output, so it does a comparably small
  // job.
  const std::vector<std::string> ffprobe_args = {
      "-v",  "error",         "-select_streams",
      "v",   "-show_entries", "stream=width,height,duration:stream_disposition=attached_pic:format=duration,bit_rate",
      "-of", "json"};

  std::printf("%-20s %10s %12s %12s %12s %12s %12s %10s\n", "file", "size", "probe_media", "bytes read", "ffprobe",
              "mediainfo", "x ffprobe", "x mediainfo");
  // Each starts at the opposite extreme, so the first file sets both.
  double worst_us = 0;
  double worst_ratio = 1e300;
  for (const Recipe& r : kRecipes) {
    const std::string file = (folder / r.name).string();
    std::uint64_t bytes = 0;
    // An untimed first probe that checks success and records the bytes read; it also pulls the
    // file into the page cache before timing.
    if (auto check = vm::probe::probe_container_file(file, &bytes); !check) {
      std::fprintf(stderr, "probe_media failed on %s: %s\n", r.name, check.error().c_str());
      return 1;
    }
    // Warm: the file is in the page cache; many probes, the mean taken.
    constexpr int kProbes = 2000;
    const auto start = Clock::now();
    // The result is discarded and no byte counter is passed; only the time matters here.
    for (int i = 0; i < kProbes; ++i) (void)vm::probe::probe_container_file(file);
    const double probe = seconds_since(start) / kProbes;
    const double ff = time_program(*ffprobe, ffprobe_args, file, 5);
    const double mi = time_program(*mediainfo, {"--Output=JSON"}, file, 5);
    worst_us = std::max(worst_us, probe * 1e6);
    // The ratio is how many probes fit in one ffprobe run; for example, 30 ms against 20 µs gives
    // 1500x.
    worst_ratio = std::min(worst_ratio, ff / probe);
    // Sizes are cast to uintmax_t to match %ju on every platform.
    std::printf("%-20s %10ju %10.1fus %12ju %10.1fms %10.1fms %11.0fx %9.0fx\n", r.name,
                static_cast<std::uintmax_t>(fs::file_size(file)), probe * 1e6, static_cast<std::uintmax_t>(bytes),
                ff * 1e3, mi * 1e3, ff / probe, mi / probe);
  }
  std::printf("slowest probe_media: %.1f us per file (goal < 100); smallest ffprobe ratio: %.0fx (goal >= 1000)\n",
              worst_us, worst_ratio);
  return 0;
}
