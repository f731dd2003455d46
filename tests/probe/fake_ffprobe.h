// A fake ffprobe: a shell script written into a temporary folder that is put
// first on PATH for the life of the object. Each run is counted.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "media_fixtures.h"

namespace vm::probe::testing {

class FakeFfprobe {
 public:
  explicit FakeFfprobe(const std::string& body) {
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    set_body(body);
    ::setenv("PATH", (dir_.path().string() + ":" + saved_path_).c_str(), 1);
  }
  ~FakeFfprobe() { ::setenv("PATH", saved_path_.c_str(), 1); }
  FakeFfprobe(const FakeFfprobe&) = delete;
  FakeFfprobe& operator=(const FakeFfprobe&) = delete;

  // Replaces the script; written aside and renamed, so a run never sees half.
  void set_body(const std::string& body) {
    const std::string script = "#!/bin/sh\necho run >> '" + dir_.file("runs") + "'\n" + body + "\n";
    const std::string temp = dir_.file("ffprobe.new");
    write_text(temp, script);
    ::chmod(temp.c_str(), 0755);
    std::filesystem::rename(temp, dir_.file("ffprobe"));
  }

  int runs() const {
    std::ifstream in(dir_.file("runs"));
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }

  std::string folder() const { return dir_.path().string(); }

 private:
  TempDir dir_;
  std::string saved_path_;
};

// A report with a frame size and a duration.
inline const char* kReportBody =
    R"(printf '{"streams":[{"width":640,"height":480}],"format":{"duration":"2.5","bit_rate":"1000"}}')";

}  // namespace vm::probe::testing
