// The loopback server that hands local files to <video> and <img>: 127.0.0.1
// (and 127.0.0.2) only, an ephemeral port, a random token as the first path
// segment, GET and HEAD of regular files only, byte ranges, streamed from its
// own thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/result.h"

namespace vm::shell::media {

class MediaServer {
 public:
  // `allowed_origin` is sent in Access-Control-Allow-Origin ("app://localhost");
  // only files whose real path matches the glob `scope` are served.
  static Result<std::unique_ptr<MediaServer>> start(std::string allowed_origin, std::string scope);
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // "http://127.0.0.1:<port>/<token>": a file's URL is this followed by its
  // percent-encoded absolute path.
  std::string base_url() const;
  // `base_url` and the same on every other loopback address the server
  // answers on ("http://127.0.0.2:<port>/<token>" where it could listen there).
  std::vector<std::string> base_urls() const;
  int port() const;

  struct Impl;

 private:
  explicit MediaServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vm::shell::media
