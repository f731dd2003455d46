#include "media_fixtures.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>

namespace vm::probe::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "vm-probe-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// 2 s of a 160x120 test picture at 25 frames per second and a 440 Hz tone.
const std::string kVideo = "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 ";
const std::string kAudio = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 ";
const std::string kH264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p ";

const std::map<std::string, std::string>& recipes() {
  static const std::map<std::string, std::string> r = {
      {"clip.mp4", kVideo + kAudio + kH264 + "-c:a aac"},
      {"faststart.mp4", kVideo + kAudio + kH264 + "-c:a aac -movflags +faststart"},
      {"clip.mov", kVideo + kAudio + kH264 + "-c:a aac"},
      {"hevc.mp4", kVideo + "-c:v mpeg4"},
      {"clip.mkv", kVideo + kAudio + kH264 + "-c:a aac"},
      {"clip.webm", kVideo + kAudio + "-c:v libvpx -deadline realtime -cpu-used 8 -b:v 200k -c:a libopus"},
      {"live.webm", kVideo + "-c:v libvpx -deadline realtime -cpu-used 8 -b:v 200k -f webm -live 1"},
      {"cbr.mp3", kAudio + "-c:a libmp3lame -b:a 128k -write_xing 0"},
      {"xing.mp3", kAudio + "-c:a libmp3lame -q:a 4"},
      // MPEG-2 (22050 Hz) mono at a constant bitrate, MPEG-2.5 (8000 Hz) with a
      // Xing header, an ID3v1 tag at the end, no tags at all, and Layer II.
      {"mono22k.mp3", kAudio + "-ar 22050 -ac 1 -c:a libmp3lame -b:a 32k -write_xing 0"},
      {"vbr8k.mp3", kAudio + "-ar 8000 -c:a libmp3lame -q:a 6"},
      {"id3v1.mp3", kAudio + "-c:a libmp3lame -b:a 64k -write_id3v1 1 -metadata title=Tone"},
      {"bare.mp3", kAudio + "-c:a libmp3lame -b:a 96k -id3v2_version 0 -write_xing 0"},
      {"layer2.mp3", kAudio + "-c:a mp2 -f mp2"},
      // MP3 audio inside other containers.
      {"mp3audio.mp4", kAudio + "-c:a libmp3lame"},
      {"mp3audio.mkv", kAudio + "-c:a libmp3lame"},
      {"mp3audio.wav", kAudio + "-c:a libmp3lame"},
      // A fragmented MP4: an empty movie box, then one fragment per key frame.
      {"fragmented.mp4", kVideo + kAudio + kH264 + "-g 10 -c:a aac -movflags frag_keyframe+empty_moov"},
      {"tone.m4a", kAudio + "-c:a aac"},
      {"tone.wav", kAudio + "-c:a pcm_s16le"},
      {"tone.ogg", kAudio + "-c:a libvorbis"},
      {"tone.opus", kAudio + "-c:a libopus"},
      {"tone.flac", kAudio + "-c:a flac"},
      {"tracks.mkv", kVideo + kAudio + "-f lavfi -i sine=frequency=880:duration=2 " + kH264 +
                         "-map 0:v -map 1:a -map 2:a -c:a aac -metadata:s:a:0 title=English "
                         "-metadata:s:a:1 title=Commentary"},
  };
  return r;
}

// CTest runs every test case in a process of its own, so the set is made once
// into a folder of the build tree, under a lock, and reused by later cases.
const fs::path& fixture_folder() {
  static const fs::path folder = [] {
    const fs::path dir = VM_PROBE_FIXTURE_DIR;
    fs::create_directories(dir);
    // The marker names the recipes, so that a changed set is made again.
    std::string all;
    for (const auto& [name, recipe] : recipes()) all += name + recipe;
    const fs::path ready = dir / ("ready-" + std::to_string(std::hash<std::string>{}(all)));
    const int lock = ::open((dir / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock the fixture folder");
    if (!fs::exists(ready)) {
      // All at once: ffmpeg spends most of its time starting up.
      std::string script;
      for (const auto& [name, recipe] : recipes()) {
        script += "ffmpeg -nostdin -hide_banner -v error -y " + recipe + " '" + (dir / name).string() + "' & ";
      }
      script += "wait";
      const std::string command = "sh -c \"" + script + "\" 2>&1";
      (void)std::system(command.c_str());
      for (const auto& [name, recipe] : recipes()) {
        if (!fs::exists(dir / name) || fs::file_size(dir / name) == 0) {
          throw std::runtime_error("ffmpeg could not make " + name);
        }
      }
      write_text(ready.string(), "");
    }
    ::close(lock);
    return dir;
  }();
  return folder;
}

}  // namespace

std::string fixture(const std::string& name) {
  if (!recipes().count(name)) throw std::invalid_argument("no fixture " + name);
  return (fixture_folder() / name).string();
}

const std::vector<std::string>& fixture_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& [name, recipe] : recipes()) n.push_back(name);
    return n;
  }();
  return names;
}

}  // namespace vm::probe::testing
