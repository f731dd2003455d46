#include "shell/media/media_server.h"

#include <libsoup/soup.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <future>
#include <optional>
#include <span>
#include <thread>

#include "core/files.h"
#include "core/gobject_ptr.h"
#include "core/unique_fd.h"
#include "shell/media/media_request.h"
#include "shell/media/mp4_index.h"

namespace vm::shell::media {

namespace {

constexpr std::size_t kChunk = 256 * 1024;

std::string random_token() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};
    filled += static_cast<std::size_t>(got);
  }
  std::string hex;
  char pair[3];
  for (const unsigned char b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    hex += pair;
  }
  return hex;
}

struct SourceDestroy {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};

// One response body being streamed from an open file, paced by `pace_for`. It
// lives as long as its message (freed with the message's signal handler), and
// a pending wait goes with it.
struct Stream {
  UniqueFd fd;
  std::uint64_t position = 0;
  std::uint64_t end = 0;  // exclusive
  std::uint64_t first = 0;
  gint64 started_us = 0;
  SoupServerMessage* message = nullptr;  // the message this stream belongs to
  std::unique_ptr<GSource, SourceDestroy> wait;
  Pace pace;
  // The clip with its index moved first, served in place of the file's own order.
  std::optional<IndexFirstClip> moved;
};

// Reads of the open file `fd`, as the MP4 rules take them.
ReadAt file_reader(int fd) {
  return [fd](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
    ssize_t got = -1;
    do {
      got = ::pread(fd, into.data(), into.size(), static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  };
}

void append_next(Stream* stream);

// Takes the connection of `data`, a message whose response can't be
// completed, from the server and closes it; the message goes with it.
gboolean drop_connection(gpointer data) {
  if (GIOStream* connection = soup_server_message_steal_connection(static_cast<SoupServerMessage*>(data))) {
    g_io_stream_close(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  return G_SOURCE_REMOVE;
}

gboolean on_wait_over(gpointer data) {
  auto* stream = static_cast<Stream*>(data);
  // Dropping the pointer without destroying: the source is being dispatched
  // and ends itself by answering G_SOURCE_REMOVE.
  g_source_unref(stream->wait.release());
  append_next(stream);
  // The server paused the message when it found no body to write.
  soup_server_message_unpause(stream->message);
  return G_SOURCE_REMOVE;
}

void append_next(Stream* stream) {
  SoupMessageBody* body = soup_server_message_get_response_body(stream->message);
  if (stream->position >= stream->end) {
    soup_message_body_complete(body);
    return;
  }
  const auto elapsed = static_cast<std::uint64_t>(g_get_monotonic_time() - stream->started_us);
  if (const std::uint64_t delay = pace_delay_ms(stream->pace, stream->position - stream->first, elapsed); delay > 0) {
    stream->wait.reset(g_timeout_source_new(static_cast<guint>(delay)));
    g_source_set_callback(stream->wait.get(), on_wait_over, stream, nullptr);
    g_source_attach(stream->wait.get(), g_main_context_get_thread_default());
    return;
  }
  const std::uint64_t want = std::min<std::uint64_t>(kChunk, stream->end - stream->position);
  auto* buffer = static_cast<char*>(g_malloc(want));
  const std::span<std::uint8_t> into(reinterpret_cast<std::uint8_t*>(buffer), want);
  const ReadAt file = file_reader(stream->fd.get());
  const std::size_t got =
      stream->moved ? stream->moved->read(stream->position, into, file) : file(stream->position, into);
  if (got == 0) {
    // The file shrank or failed, and the length the headers promised can't be
    // sent: a body ended short would keep a kept-alive client waiting for the
    // rest for ever. The connection is closed instead, so the client sees the
    // response fail; the message stays paused without a body until then.
    g_free(buffer);
    GSource* drop = g_idle_source_new();
    g_source_set_callback(drop, drop_connection, g_object_ref(stream->message), g_object_unref);
    g_source_attach(drop, g_main_context_get_thread_default());
    g_source_unref(drop);
    return;
  }
  stream->position += got;
  soup_message_body_append_take(body, reinterpret_cast<guchar*>(buffer), static_cast<gsize>(got));
}

void on_wrote_chunk(SoupServerMessage*, gpointer data) { append_next(static_cast<Stream*>(data)); }

void delete_stream(gpointer data, GClosure*) { delete static_cast<Stream*>(data); }

// WebKit opens at most six connections to one host, fewer than the clips the
// page loads at once (eight thumbnail grabs). The server also answers on a
// second loopback address, which the page uses for half of the files.
constexpr const char* kSecondAddress = "127.0.0.2";

// Listens on `address`:`port` as well; false when that address can't be had.
bool listen_on(SoupServer* server, const char* address, int port) {
  GObjectPtr<GInetAddress> inet(g_inet_address_new_from_string(address));
  GObjectPtr<GSocketAddress> where(g_inet_socket_address_new(inet.get(), static_cast<guint16>(port)));
  GError* error = nullptr;
  if (soup_server_listen(server, where.get(), static_cast<SoupServerListenOptions>(0), &error)) return true;
  g_error_free(error);
  return false;
}

struct ContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
struct LoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

}  // namespace

struct MediaServer::Impl {
  std::string origin;
  std::string scope;
  std::string token;
  std::string host;  // "127.0.0.1:<port>"
  // Every "<address>:<port>" the server listens on, `host` first.
  std::vector<std::string> hosts;
  int port = 0;
  std::unique_ptr<GMainContext, ContextUnref> context{g_main_context_new()};
  std::unique_ptr<GMainLoop, LoopUnref> loop{g_main_loop_new(context.get(), FALSE)};
  std::thread thread;

  void answer_status(SoupServerMessage* message, int status) const {
    soup_server_message_set_status(message, static_cast<guint>(status), nullptr);
    add_common_headers(message);
  }

  void add_common_headers(SoupServerMessage* message) const {
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", origin.c_str());
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
  }

  static void on_request(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
    static_cast<Impl*>(data)->handle(message);
  }

  void handle(SoupServerMessage* message) const {
    SoupMessageHeaders* request = soup_server_message_get_request_headers(message);
    const char* given_host = soup_message_headers_get_one(request, "Host");
    if (given_host == nullptr || std::find(hosts.begin(), hosts.end(), given_host) == hosts.end()) {
      answer_status(message, SOUP_STATUS_FORBIDDEN);
      return;
    }
    const char* method = soup_server_message_get_method(message);
    const bool head = method == SOUP_METHOD_HEAD;
    const bool preflight = method == SOUP_METHOD_OPTIONS;
    if (method != SOUP_METHOD_GET && !head && !preflight) {
      answer_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED);
      return;
    }
    GUri* uri = soup_server_message_get_uri(message);
    const char* raw_path = g_uri_get_path(uri);
    auto path = file_path_for(raw_path != nullptr ? raw_path : "", token);
    if (!path) {
      answer_status(message, path.error().status);
      return;
    }
    if (auto allowed = check_scope(scope, path.value()); !allowed) {
      answer_status(message, allowed.error().status);
      return;
    }
    if (preflight) {
      answer_status(message, SOUP_STATUS_NO_CONTENT);
      SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
      soup_message_headers_replace(headers, "Access-Control-Allow-Methods", "GET, HEAD");
      soup_message_headers_replace(headers, "Access-Control-Allow-Headers", "Range");
      return;
    }
    const char* query = g_uri_get_query(uri);
    serve_file(message, path.value(), head, reader_for_query(query != nullptr ? query : ""));
  }

  void serve_file(SoupServerMessage* message, const std::string& path, bool head, Reader reader) const {
    auto opened = open_regular_file(path);
    if (!opened) {
      const int error = opened.error().error_number;
      answer_status(message, error == ENOENT || error == ENOTDIR ? SOUP_STATUS_NOT_FOUND : SOUP_STATUS_FORBIDDEN);
      return;
    }
    auto stream = std::make_unique<Stream>();
    stream->fd = std::move(opened).value();
    struct stat info {};
    if (::fstat(stream->fd.get(), &info) != 0) {
      answer_status(message, SOUP_STATUS_FORBIDDEN);
      return;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    SoupMessageHeaders* request = soup_server_message_get_request_headers(message);
    const char* range_header = soup_message_headers_get_one(request, "Range");
    const RangeResult range =
        parse_range(range_header != nullptr ? std::optional<std::string_view>(range_header) : std::nullopt, size);

    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    add_common_headers(message);
    soup_message_headers_replace(headers, "Accept-Ranges", "bytes");
    soup_message_headers_replace(headers, "Access-Control-Expose-Headers",
                                 "Content-Range, Content-Length, Accept-Ranges");
    if (range.answer == RangeAnswer::Unsatisfiable) {
      char content_range[64];
      std::snprintf(content_range, sizeof content_range, "bytes */%llu", static_cast<unsigned long long>(size));
      soup_server_message_set_status(message, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE, nullptr);
      soup_message_headers_replace(headers, "Content-Range", content_range);
      return;
    }
    stream->position = size == 0 ? 0 : range.range.first;
    stream->end = size == 0 ? 0 : range.range.last + 1;
    stream->first = stream->position;
    // A clip whose index follows its media data is served with the index
    // first, so that the demuxer has it at once instead of reading the whole
    // of a small clip, or seeking to the index and back in a larger one: a
    // grab jumps to the still's frames, a hover preview shows its first frame
    // sooner. Every read of the clip gets the same moved clip. Only a read
    // from the start of a small file that can't be moved depends on where its
    // index is.
    const ReadAt file = file_reader(stream->fd.get());
    stream->moved = IndexFirstClip::of(size, file);
    const bool index_last =
        !stream->moved && stream->first == 0 && size <= kReadThroughBytes && index_after_media(size, file);
    stream->pace = pace_for(stream->first, size, reader, index_last);
    if (range.answer == RangeAnswer::Partial) {
      soup_server_message_set_status(message, SOUP_STATUS_PARTIAL_CONTENT, nullptr);
      soup_message_headers_set_content_range(headers, static_cast<goffset>(range.range.first),
                                             static_cast<goffset>(range.range.last), static_cast<goffset>(size));
    } else {
      soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    }
    const std::string_view media_type = media_type_for(path);
    soup_message_headers_set_content_type(headers, std::string(media_type).c_str(), nullptr);
    // A HEAD request, which the media engine does not make, still learns the size.
    if (head || announces_length(range.answer, size, media_type, index_last)) {
      soup_message_headers_set_encoding(headers, SOUP_ENCODING_CONTENT_LENGTH);
      soup_message_headers_set_content_length(headers, static_cast<goffset>(stream->end - stream->position));
    } else {
      soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    }
    if (head) return;

    SoupMessageBody* body = soup_server_message_get_response_body(message);
    soup_message_body_set_accumulate(body, FALSE);
    stream->message = message;
    stream->started_us = g_get_monotonic_time();
    Stream* raw = stream.release();
    g_signal_connect_data(message, "wrote-chunk", G_CALLBACK(on_wrote_chunk), raw, delete_stream, GConnectFlags{});
    append_next(raw);
  }
};

Result<std::unique_ptr<MediaServer>> MediaServer::start(std::string allowed_origin, std::string scope) {
  auto impl = std::make_unique<Impl>();
  impl->origin = std::move(allowed_origin);
  impl->scope = std::move(scope);
  impl->token = random_token();
  if (impl->token.empty()) return fail("media server: no random token available");

  std::promise<std::string> ready;
  auto started = ready.get_future();
  Impl* self = impl.get();
  impl->thread = std::thread([self, &ready] {
    g_main_context_push_thread_default(self->context.get());
    // Raw paths: the request's path reaches `file_path_for` still escaped, which
    // decodes it once. Decoded here as well, a name holding "%" came out wrong
    // ("50%25.mp4" as "50%.mp4") or was refused ("100% #1.mp4").
    GObjectPtr<SoupServer> server(soup_server_new("raw-paths", TRUE, nullptr));
    soup_server_add_handler(server.get(), nullptr, Impl::on_request, self, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      ready.set_value(std::string("media server: ") + (error != nullptr ? error->message : "cannot listen"));
      if (error != nullptr) g_error_free(error);
    } else {
      GSList* uris = soup_server_get_uris(server.get());
      self->port = uris != nullptr ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      self->host = "127.0.0.1:" + std::to_string(self->port);
      self->hosts = {self->host};
      if (listen_on(server.get(), kSecondAddress, self->port))
        self->hosts.push_back(std::string(kSecondAddress) + ":" + std::to_string(self->port));
      ready.set_value({});
      g_main_loop_run(self->loop.get());
    }
    soup_server_disconnect(server.get());
    server.reset();
    g_main_context_pop_thread_default(self->context.get());
  });
  const std::string problem = started.get();
  if (!problem.empty()) {
    impl->thread.join();
    return fail(problem);
  }
  return std::unique_ptr<MediaServer>(new MediaServer(std::move(impl)));
}

MediaServer::MediaServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MediaServer::~MediaServer() {
  g_main_context_invoke(
      impl_->context.get(),
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      impl_->loop.get());
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string MediaServer::base_url() const { return "http://" + impl_->host + "/" + impl_->token; }

std::vector<std::string> MediaServer::base_urls() const {
  std::vector<std::string> urls;
  for (const auto& host : impl_->hosts) urls.push_back("http://" + host + "/" + impl_->token);
  return urls;
}

int MediaServer::port() const { return impl_->port; }

}  // namespace vm::shell::media
