// The loopback media server against raw HTTP requests on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "shell/media/media_server.h"

namespace {

namespace fs = std::filesystem;
using vm::shell::media::MediaServer;

struct Response {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

// A connection to the server that has been sent `request`, with reads giving
// up after 5 s; -1 when it can't connect.
int send_request(int port, const std::string& request, in_addr_t to = INADDR_LOOPBACK) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(to);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  ::send(fd, request.data(), request.size(), 0);
  return fd;
}

// Reads from `fd` until `bytes` have come, the connection ends or a read
// fails; answers how many came.
std::size_t receive_at_least(int fd, std::size_t bytes) {
  std::size_t received = 0;
  char buffer[65536];
  while (received < bytes) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    received += static_cast<std::size_t>(got);
  }
  return received;
}

Response send_raw(int port, const std::string& request, in_addr_t to = INADDR_LOOPBACK) {
  Response response;
  const int fd = send_request(port, request, to);
  if (fd < 0) return response;
  std::string raw;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  const std::size_t head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos) return response;
  response.status = std::atoi(raw.substr(9, 3).c_str());
  std::size_t line = raw.find("\r\n") + 2;
  while (line < head_end) {
    const std::size_t end = raw.find("\r\n", line);
    const std::string header = raw.substr(line, end - line);
    const std::size_t colon = header.find(':');
    std::string name = header.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    response.headers[name] = header.substr(header.find_first_not_of(' ', colon + 1));
    line = end + 2;
  }
  response.body = raw.substr(head_end + 4);
  if (const auto encoding = response.headers.find("transfer-encoding");
      encoding != response.headers.end() && encoding->second == "chunked") {
    // Each chunk: its size in hexadecimal, CRLF, the bytes, CRLF; a size of 0 ends.
    std::string body;
    std::size_t at = 0;
    for (;;) {
      const std::size_t line_end = response.body.find("\r\n", at);
      if (line_end == std::string::npos) break;
      const std::size_t size = std::stoul(response.body.substr(at, line_end - at), nullptr, 16);
      if (size == 0) break;
      body += response.body.substr(line_end + 2, size);
      at = line_end + 2 + size + 2;
    }
    response.body = body;
  }
  return response;
}

class MediaServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = MediaServer::start("app://localhost", "**");
    ASSERT_TRUE(started.ok()) << started.error();
    server = std::move(started).value();
    const std::string base = server->base_url();
    host = "127.0.0.1:" + std::to_string(server->port());
    token = base.substr(base.rfind('/') + 1);
    ASSERT_EQ(token.size(), 32u);

    dir = fs::temp_directory_path() / ("vm-media-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir);
    for (int i = 0; i < 300000; ++i) content += static_cast<char>('a' + i % 26);
    std::ofstream(dir / "clip name.mp4", std::ios::binary) << content;
  }
  void TearDown() override {
    server.reset();
    fs::remove_all(dir);
  }

  Response get(const std::string& path, const std::string& extra = {}, const std::string& method = "GET",
               const std::string& host_header = {}) {
    return send_raw(server->port(), method + " " + path +
                                        " HTTP/1.1\r\nHost: " + (host_header.empty() ? host : host_header) +
                                        "\r\nConnection: close\r\n" + extra + "\r\n");
  }
  std::string url_of(const std::string& file) {
    std::string encoded;
    for (const char c : file) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    return "/" + token + encoded;
  }

  static inline int counter = 0;
  std::unique_ptr<MediaServer> server;
  std::string host, token;
  fs::path dir;
  std::string content;
};

TEST_F(MediaServerTest, ServesAWholeFileWithItsHeaders) {
  Response r = get(url_of((dir / "clip name.mp4").string()));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, content);
  EXPECT_EQ(r.headers["content-length"], std::to_string(content.size()));
  EXPECT_EQ(r.headers["content-type"], "video/mp4");
  EXPECT_EQ(r.headers["access-control-allow-origin"], "app://localhost");
  EXPECT_EQ(r.headers["cache-control"], "no-store");
  EXPECT_EQ(r.headers["accept-ranges"], "bytes");
}

// An ISO media file of `media` bytes of media data, its index before or after
// them; a fragmented clip's index (with "mvex") is one that is never moved.
std::string mp4_layout(std::size_t media, bool index_last, bool fragmented = false) {
  const auto box = [](const std::string& type, const std::string& body) {
    const std::size_t size = body.size() + 8;
    std::string out{static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                    static_cast<char>(size)};
    return out + type + body;
  };
  const std::string ftyp = box("ftyp", std::string(24, 'f'));
  const std::string moov = box(
      "moov", box("mvhd", std::string(1992, 'i')) + (fragmented ? box("mvex", box("trex", std::string(24, 0))) : ""));
  const std::string mdat = box("mdat", std::string(media, 'm'));
  return index_last ? ftyp + mdat + moov : ftyp + moov + mdat;
}

// The media engine stops a download that runs ahead of its reader by a share
// of the length it was told, and asks again from there: a small MP4 whose
// index is at its end and can't be moved first, which the demuxer reads
// through, goes without a length when read whole. Everything else tells its
// length, or the engine could not seek before the whole read had arrived.
TEST_F(MediaServerTest, TellsTheLengthOfAllButASmallClipReadThrough) {
  const std::string index_last = mp4_layout(300000, true, true);
  std::ofstream(dir / "index last.mp4", std::ios::binary) << index_last;
  std::ofstream(dir / "index first.mp4", std::ios::binary) << mp4_layout(300000, false, true);
  std::ofstream(dir / "movable.mp4", std::ios::binary) << mp4_layout(300000, true);
  std::string large = mp4_layout(4 * 1024 * 1024, true);
  std::ofstream(dir / "large.mp4", std::ios::binary) << large;
  std::ofstream(dir / "clip.webm", std::ios::binary) << content;
  std::ofstream(dir / "still.jpg", std::ios::binary) << content;
  struct Case {
    std::string file, range;
    std::size_t length;  // 0: none told
  };
  const Case cases[] = {
      {"index last.mp4", "", 0},
      {"index last.mp4", "Range: bytes=0-\r\n", index_last.size()},
      {"index last.mp4", "Range: bytes=1000-\r\n", index_last.size() - 1000},
      {"index first.mp4", "", index_last.size()},
      {"movable.mp4", "", mp4_layout(300000, true).size()},
      {"large.mp4", "", large.size()},
      {"clip.webm", "", content.size()},
      {"still.jpg", "", content.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.range);
    Response r = get(url_of((dir / c.file).string()), c.range);
    EXPECT_EQ(r.body.size(), c.length == 0 ? index_last.size() : c.length);
    if (c.length == 0) {
      EXPECT_EQ(r.headers.count("content-length"), 0u);
      EXPECT_EQ(r.headers["transfer-encoding"], "chunked");
    } else {
      EXPECT_EQ(r.headers["content-length"], std::to_string(c.length));
      EXPECT_EQ(r.headers.count("transfer-encoding"), 0u);
    }
  }
}

TEST_F(MediaServerTest, ServesNamesWithCharactersThePageEscapes) {
  // The page escapes each path segment as encodeURIComponent does.
  for (const std::string name : {"100% #hash.mp4", "a+b&c=d;e?.mp4", "50%25.mp4"}) {
    SCOPED_TRACE(name);
    std::ofstream(dir / name, std::ios::binary) << content;
    std::string escaped;
    for (const unsigned char c : (dir / name).string()) {
      if (std::isalnum(c) || std::string_view("-_.!~*'()/").find(static_cast<char>(c)) != std::string_view::npos) {
        escaped += static_cast<char>(c);
      } else {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        escaped += hex;
      }
    }
    const Response r = get("/" + token + escaped);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.size(), content.size());
  }
}

TEST_F(MediaServerTest, RangesAnswer206Or416) {
  const std::string url = url_of((dir / "clip name.mp4").string());
  Response part = get(url, "Range: bytes=2-5\r\n");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, content.substr(2, 4));
  EXPECT_EQ(part.headers["content-range"], "bytes 2-5/" + std::to_string(content.size()));

  const Response tail = get(url, "Range: bytes=299990-\r\n");
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(tail.body, content.substr(299990));

  Response past = get(url, "Range: bytes=300000-\r\n");
  EXPECT_EQ(past.status, 416);
  EXPECT_EQ(past.headers["content-range"], "bytes */300000");
  EXPECT_TRUE(past.body.empty());
}

// Beyond its burst a response is paced: the body goes out in parts with
// waits between them, and must still arrive whole and in order.
TEST_F(MediaServerTest, PacedBodiesArriveWhole) {
  std::string large;
  for (int i = 0; i < 5 * 1024 * 1024 + 12345; ++i) large += static_cast<char>(i * 31 % 251);
  std::ofstream(dir / "large.mp4", std::ios::binary) << large;
  const std::string url = url_of((dir / "large.mp4").string());

  const Response whole = get(url);
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == large) << "got " << whole.body.size() << " of " << large.size() << " bytes";

  const Response tail = get(url, "Range: bytes=1000-\r\n");
  EXPECT_EQ(tail.status, 206);
  EXPECT_TRUE(tail.body == large.substr(1000)) << "got " << tail.body.size() << " bytes";
}

// A thumbnail grab marks its address "?still": its read from further in gets
// a burst, then nothing until 400 ms after it started, and still arrives whole.
TEST_F(MediaServerTest, AStillsReadFromFurtherInWaitsAfterItsBurst) {
  std::string clip;
  for (int i = 0; i < 3 * 1024 * 1024; ++i) clip += static_cast<char>(i * 7 % 253);
  std::ofstream(dir / "small.mp4", std::ios::binary) << clip;
  const std::string url = url_of((dir / "small.mp4").string());

  const auto started = std::chrono::steady_clock::now();
  Response seek = get(url + "?still", "Range: bytes=1000-\r\n");
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(seek.status, 206);
  EXPECT_EQ(seek.headers["content-range"],
            "bytes 1000-" + std::to_string(clip.size() - 1) + "/" + std::to_string(clip.size()));
  EXPECT_TRUE(seek.body == clip.substr(1000)) << "got " << seek.body.size() << " bytes";
  EXPECT_GE(took, std::chrono::milliseconds(400)) << "the rest went out before the pause was over";

  // Its read from the start, and a player's address with other parameters, name the same file.
  const Response whole = get(url + "?still");
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == clip) << "got " << whole.body.size() << " bytes";
  EXPECT_EQ(get(url + "?x=1", "Range: bytes=2-5\r\n").body, clip.substr(2, 4));
}

TEST_F(MediaServerTest, AClientLeavingDuringAPacedBodyLeavesTheServerWorking) {
  std::ofstream(dir / "large.mp4", std::ios::binary) << std::string(8 * 1024 * 1024, 'x');
  const std::string request =
      "GET " + url_of((dir / "large.mp4").string()) + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
  for (int i = 0; i < 3; ++i) {
    // Read into the paced part of the body, then hang up while the server waits.
    const int fd = send_request(server->port(), request);
    ASSERT_GE(fd, 0);
    receive_at_least(fd, 2 * 1024 * 1024 + 300 * 1024);
    ::close(fd);
  }
  const Response after = get(url_of((dir / "clip name.mp4").string()));
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body, content);
}

// Another program cuts the file short while it streams (a clip being
// rewritten in place): the promised length can no longer be sent, and the
// client, on a kept-alive connection as WebKit's are, must learn so from the
// connection closing rather than wait for bytes that never come.
TEST_F(MediaServerTest, AFileCutShortWhileItStreamsEndsTheConnection) {
  const fs::path file = dir / "shrinking.mp4";
  std::ofstream(file, std::ios::binary) << std::string(8 * 1024 * 1024, 'x');
  // Files and sockets only: GLib makes its own wake-up descriptors as it needs them.
  const auto open_files = [] {
    return std::count_if(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator(), [](const auto& entry) {
      std::error_code error;
      const std::string target = fs::read_symlink(entry.path(), error).string();
      return target.starts_with("/") || target.starts_with("socket:");
    });
  };
  const auto open_before = open_files();
  const std::string request = "GET " + url_of(file.string()) + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
  const int fd = send_request(server->port(), request);
  ASSERT_GE(fd, 0);
  constexpr std::size_t paced = 2 * 1024 * 1024 + 300 * 1024;
  std::size_t received = receive_at_least(fd, paced);
  ASSERT_GE(received, paced);
  char buffer[65536];
  fs::resize_file(file, 1024 * 1024);
  const auto cut = std::chrono::steady_clock::now();
  ssize_t got = 0;
  do {
    got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got > 0) received += static_cast<std::size_t>(got);
  } while (got > 0);
  const bool closed = got == 0 || errno == ECONNRESET;  // not a timeout
  ::close(fd);
  EXPECT_TRUE(closed) << "the connection stayed open after " << received << " bytes";
  EXPECT_LT(std::chrono::steady_clock::now() - cut, std::chrono::seconds(3));
  EXPECT_LT(received, 8u * 1024 * 1024);

  const Response after = get(url_of((dir / "clip name.mp4").string()));
  EXPECT_EQ(after.body, content);
  // The file and the connection are let go.
  for (int i = 0; i < 50 && open_files() > open_before; ++i) ::usleep(20000);
  EXPECT_EQ(open_files(), open_before);
}

TEST_F(MediaServerTest, HeadAnswersHeadersOnly) {
  Response r = get(url_of((dir / "clip name.mp4").string()), {}, "HEAD");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-length"], std::to_string(content.size()));
  EXPECT_TRUE(r.body.empty());
}

TEST_F(MediaServerTest, RefusesWhatItMustNotServe) {
  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(dir / "folder");
  const std::string file = url_of((dir / "clip name.mp4").string());
  struct Case {
    const char* what;
    std::string path;
    std::string method;
    std::string host_header;
    int status;
  };
  const Case cases[] = {
      {"wrong token", "/" + std::string(32, '0') + file.substr(33), "GET", "", 403},
      {"no token", file.substr(33), "GET", "", 403},
      {"token only", "/" + token, "GET", "", 403},
      {"wrong host", file, "GET", "localhost:" + std::to_string(server->port()), 403},
      {"foreign host", file, "GET", "example.com", 403},
      {"POST", file, "POST", "", 405},
      {"PUT", file, "PUT", "", 405},
      {"NUL byte", url_of((dir / "clip%00name.mp4").string()), "GET", "", 400},
      {"FIFO", url_of(fifo), "GET", "", 403},
      {"character device", url_of("/dev/zero"), "GET", "", 403},
      {"folder", url_of((dir / "folder").string()), "GET", "", 403},
      {"missing file", url_of((dir / "missing.mp4").string()), "GET", "", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto started = std::chrono::steady_clock::now();
    const Response r = get(c.path, {}, c.method, c.host_header);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body.find("abcdef"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  }
}

// The page spreads its files over the addresses the server answers on: each
// answers with its own Host, and no other name is taken.
TEST_F(MediaServerTest, AnswersOnEachOfItsLoopbackAddresses) {
  const std::vector<std::string> bases = server->base_urls();
  ASSERT_FALSE(bases.empty());
  EXPECT_EQ(bases.front(), server->base_url());
  ASSERT_EQ(bases.size(), 2u) << "127.0.0.2 could not be had";
  const std::string second = "127.0.0.2:" + std::to_string(server->port());
  EXPECT_EQ(bases[1], "http://" + second + "/" + token);
  const std::string request = "GET " + url_of((dir / "clip name.mp4").string()) + " HTTP/1.1\r\nHost: ";
  const in_addr_t second_address = INADDR_LOOPBACK + 1;
  EXPECT_EQ(send_raw(server->port(), request + second + "\r\nConnection: close\r\n\r\n", second_address).body, content);
  EXPECT_EQ(send_raw(server->port(), request + host + "\r\nConnection: close\r\n\r\n", second_address).body, content);
  EXPECT_EQ(send_raw(server->port(),
                     request + "127.0.0.3:" + std::to_string(server->port()) + "\r\nConnection: close\r\n\r\n")
                .status,
            403);
}

TEST_F(MediaServerTest, ServesOnlyFilesInsideItsScope) {
  fs::create_directories(dir / "inside");
  fs::create_directories(dir / "outside");
  std::ofstream(dir / "inside" / "a.mp4", std::ios::binary) << "inside";
  std::ofstream(dir / "outside" / "b.mp4", std::ios::binary) << "outside";
  fs::create_symlink(dir / "outside" / "b.mp4", dir / "inside" / "link.mp4");
  auto scoped = MediaServer::start("app://localhost", (dir / "inside").string() + "/*");
  ASSERT_TRUE(scoped.ok());
  server = std::move(scoped).value();
  const std::string base = server->base_url();
  host = "127.0.0.1:" + std::to_string(server->port());
  token = base.substr(base.rfind('/') + 1);

  EXPECT_EQ(get(url_of((dir / "inside" / "a.mp4").string())).body, "inside");
  EXPECT_EQ(get(url_of((dir / "outside" / "b.mp4").string())).status, 403);
  EXPECT_EQ(get(url_of((dir / "inside" / ".." / "outside" / "b.mp4").string())).status, 403);
  EXPECT_EQ(get(url_of((dir / "inside" / "link.mp4").string())).status, 403) << "a link is checked where it leads";
}

TEST_F(MediaServerTest, BaseUrlIsLoopbackWithARandomToken) {
  auto other = MediaServer::start("app://localhost", "**");
  ASSERT_TRUE(other.ok());
  EXPECT_TRUE(server->base_url().starts_with("http://127.0.0.1:"));
  EXPECT_NE(other.value()->base_url(), server->base_url());
}

// Every read of an MP4 whose index is at its end, a grab's or a player's, gets
// the clip with its index first (the demuxer then has it at once instead of
// reading the whole of a small clip, or seeking to the index and back), all of
// them the same clip, its length told. One whose index can't be moved is
// served as it is.
TEST_F(MediaServerTest, ReadsAClipWithItsIndexFirst) {
  for (const std::size_t media : {std::size_t{300000}, std::size_t{4 * 1024 * 1024 + 1000}}) {
    for (const std::string query : {"?still", ""}) {
      SCOPED_TRACE(std::to_string(media) + " " + query);
      const std::string file = mp4_layout(media, true);
      std::ofstream(dir / "index last.mp4", std::ios::binary) << file;
      const std::string moved = mp4_layout(media, false);
      const std::string url = url_of((dir / "index last.mp4").string()) + query;

      Response whole = get(url);
      EXPECT_EQ(whole.status, 200);
      EXPECT_TRUE(whole.body == moved) << "got " << whole.body.size() << " bytes";
      EXPECT_EQ(whole.headers["content-length"], std::to_string(moved.size()));
      const Response part = get(url, "Range: bytes=30-2100\r\n");
      EXPECT_EQ(part.status, 206);
      EXPECT_TRUE(part.body == moved.substr(30, 2071));
    }
  }
  const std::string fragmented = mp4_layout(300000, true, true);
  std::ofstream(dir / "fragmented.mp4", std::ios::binary) << fragmented;
  EXPECT_TRUE(get(url_of((dir / "fragmented.mp4").string())).body == fragmented);
  EXPECT_TRUE(get(url_of((dir / "fragmented.mp4").string()) + "?still").body == fragmented);
}

}  // namespace
