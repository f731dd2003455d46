/*
 * Runs the external ffprobe program for the video and audio probes. Each probe first refuses
 * inputs that are not regular files with check_ffprobe_input, then passes fixed arguments plus the
 * path rewritten by ffprobe_path_argument to run_ffprobe_json. That finds the program, runs it
 * under a time limit and turns the outcome into an error text or a parsed report, which goes to
 * probe_result_from_report or audio_tracks_from_report.
 */
#include "probe/ffprobe_runner.h"

#include <sys/stat.h>

#include <cerrno>
#include <sstream>

#include "core/os_error.h"
#include "core/path_ops.h"
#include "core/utf8.h"
#include "probe/ffprobe_report.h"
#include "probe/process_runner.h"

namespace vm::probe {

namespace {

const char* const kStartFailed = "ffprobe failed to start: ";

}  // namespace

std::string ffprobe_path_argument(const std::string& path) {
  // An absolute path cannot be read as an option or a URL; "clip.mp4" becomes "./clip.mp4".
  if (path.empty() || path.front() == '/') return path;
  return "./" + path;
}

Result<void> check_ffprobe_input(const std::string& path) {
  // An empty path or one holding a NUL passes here; run_ffprobe_json refuses the NUL before
  // starting anything.
  if (path.empty() || has_nul(path)) return {};
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};  // ffprobe reports what is missing
  if (S_ISREG(info.st_mode)) return {};
  if (S_ISDIR(info.st_mode)) return fail(os_error_text(EISDIR));
  return fail("not a regular file");
}

Result<nlohmann::json> run_ffprobe_json(const std::vector<std::string>& args, std::chrono::milliseconds time_limit) {
  // Refused up front, since a C-string process argument cannot carry a NUL.
  for (const std::string& a : args) {
    if (has_nul(a)) return fail(std::string(kStartFailed) + "nul byte found in provided data");
  }
  const auto program = find_program("ffprobe");
  if (!program) return fail(std::string(kStartFailed) + "program not found");
  auto run = run_process(*program, args, time_limit);
  if (!run) return fail(kStartFailed + std::move(run).error());
  ProcessOutput& output = run.value();
  if (output.timed_out) {
    const auto seconds = std::chrono::duration<double>(time_limit).count();
    std::ostringstream text;
    text << "ffprobe did not finish within " << seconds << " s";
    return fail(text.str());
  }
  // A non-zero exit fails with ffprobe's standard error as the text, even if it also printed a
  // report.
  if (output.exit_code != 0) return fail(utf8_lossy(output.err));
  return parse_report(output.out);
}

Result<ProbeResult> run_ffprobe_probe(const std::string& path) {
  if (auto ok = check_ffprobe_input(path); !ok) return Err{std::move(ok).error()};
  // "-select_streams v" keeps only video streams in the report, so the stream whose size is taken
  // is a video one.
  auto report =
      run_ffprobe_json({"-v", "error", "-select_streams", "v", "-show_entries",
                        "stream=width,height,duration:stream_disposition=attached_pic:format=duration,bit_rate", "-of",
                        "json", ffprobe_path_argument(path)});
  if (!report) return Err{std::move(report).error()};
  return probe_result_from_report(report.value());
}

Result<std::vector<AudioTrack>> run_ffprobe_audio_tracks(const std::string& path) {
  if (auto ok = check_ffprobe_input(path); !ok) return Err{std::move(ok).error()};
  auto report = run_ffprobe_json({"-v", "error", "-select_streams", "a", "-show_entries",
                                  "stream=index:stream_tags=name,title", "-of", "json", ffprobe_path_argument(path)});
  if (!report) return Err{std::move(report).error()};
  return audio_tracks_from_report(report.value());
}

}  // namespace vm::probe
