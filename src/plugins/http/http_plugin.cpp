/*
 * Runs a page's HTTP requests in steps. fetch checks the address against the call's command scopes
 * and stores a Request resource, answering its rid; fetch_send wraps it in an Exchange and sends
 * it through one shared SoupSession; the completion keeps the body as a Response resource and
 * answers with status, headers and that rid, after which fetch_read_body hands the body over as
 * base64 a single time. libsoup is told not to follow redirects, so on_sent follows them itself
 * and checks each new address against the scopes copied into the Request. The Exchange owns the
 * reply and closes the Request resource when it is destroyed.
 */
#include "plugins/http/http_plugin.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <libsoup/soup.h>

#include "core/answer.h"
#include "core/call_args.h"
#include "shell/capabilities/scope_check.h"

namespace vm::plugins::http {
namespace {

using nlohmann::json;

// redirects counts the ones already followed; the eleventh makes it 11, which passes this limit,
// so at most 10 are followed.
constexpr int kMaxRedirects = 10;

using Headers = std::vector<std::pair<std::string, std::string>>;

// The cancellable is shared: in_flight_ keeps a weak reference so page_gone can cancel it while
// the Request still lives, and g_object_unref frees it with the last owner.
struct Request : shell::Resource {
  std::string method;
  std::string url;
  Headers headers;
  std::vector<shell::Scope> scopes;
  std::shared_ptr<GCancellable> cancellable{g_cancellable_new(), g_object_unref};
};

struct Response : shell::Resource {
  // Held until fetch_read_body or fetch_cancel_body closes the resource.
  GBytesPtr body;
};

// One send, from the first request through every redirect. It passes through libsoup's callback as
// a raw pointer and is owned again by on_sent; url and method change as redirects are followed.
struct Exchange {
  explicit Exchange(Responder answer) : reply(std::move(answer)) {}
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  std::shared_ptr<Request> request;
  GObjectPtr<SoupSession> session;
  GObjectPtr<SoupMessage> message;
  std::string url;
  std::string method;
  int redirects = 0;
  shell::ResourceTable* resources = nullptr;
  shell::PageId page = 0;
  std::uint32_t request_rid = 0;
  Responder reply;

  // The request's resource goes with the exchange, however it ends.
  ~Exchange() {
    // resources stays null until send fills it, so an Exchange dropped before that closes nothing.
    if (resources) resources->close(page, request_rid);
  }
};

// check_url_scope takes pointers, so this builds a list pointing into scopes; it is used only
// while scopes is alive.
Result<void> in_scope(const std::vector<shell::Scope>& scopes, const std::string& url) {
  std::vector<const shell::Scope*> pointers;
  for (const shell::Scope& scope : scopes) pointers.push_back(&scope);
  return shell::check_url_scope(pointers, url);
}

// Absent or null headers mean none. Otherwise the value must be a list of [name, value] string
// pairs, e.g. [["Accept", "text/plain"]]; a single malformed element rejects the whole list.
ArgResult<Headers> headers_arg(const CallArgs& in) {
  Headers headers;
  const json* value = in.find("headers");
  if (value == nullptr || value->is_null()) return headers;
  const auto not_pairs = [&] { return Err{in.unusable("headers", "not a list of name and value pairs")}; };
  if (!value->is_array()) return not_pairs();
  for (const json& pair : *value) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return not_pairs();
    headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return headers;
}

// Declared ahead because on_sent calls start again for each redirect.
void start(std::unique_ptr<Exchange> exchange);

void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
  try {
    // Ownership is taken back first, so each early return frees the Exchange and closes the
    // Request resource.
    std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(data));
    GError* raw_error = nullptr;
    GBytesPtr body(soup_session_send_and_read_finish(SOUP_SESSION(source), result, &raw_error));
    GErrorPtr error(raw_error);
    // A null body comes with an error set, which is also what a cancelled Request ends in.
    if (!body) return exchange->reply.reject(std::string("error sending request: ") + error->message);
    SoupMessage* message = exchange->message.get();
    const unsigned status = soup_message_get_status(message);
    const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    // Any 3xx other than 304 that has a Location header is followed; a 3xx without one falls
    // through and is answered like any other response.
    if (SOUP_STATUS_IS_REDIRECTION(status) && status != 304 && location) {
      GUri* base = soup_message_get_uri(message);
      GUri* next = g_uri_parse_relative(base, location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
      if (!next) return exchange->reply.reject("error following a redirect: invalid address");
      GCharPtr text(g_uri_to_string(next));
      g_uri_unref(next);
      if (++exchange->redirects > kMaxRedirects) return exchange->reply.reject("error following redirects: too many");
      // Each new address must pass the same scopes as the first one, so a redirect cannot lead
      // outside them.
      if (auto allowed = in_scope(exchange->request->scopes, text.get()); !allowed) {
        return exchange->reply.reject(allowed.error());
      }
      // 303 always becomes GET, and 301 or 302 turn a POST into GET; 307, 308 and the other
      // methods keep theirs. start appends the stored request headers again on every hop.
      if (status == 303 || ((status == 301 || status == 302) && exchange->method == "POST")) exchange->method = "GET";
      exchange->url = text.get();
      return start(std::move(exchange));
    }

    json headers = json::array();
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_message_get_response_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) headers.push_back({name, value});
    auto response = std::make_shared<Response>();
    response->body = std::move(body);
    // The body is stored under the exchange's page, and the page later reads or drops it with the
    // rid in the answer.
    const std::uint32_t rid = exchange->resources->add(exchange->page, response);
    const char* reason = soup_message_get_reason_phrase(message);
    resolve(exchange->reply, json{{"status", status},
                                  {"statusText", reason ? reason : ""},
                                  {"url", exchange->url},
                                  {"headers", std::move(headers)},
                                  {"rid", rid}});
  } catch (...) {
    // The call state is released while unwinding, which answers the call with an error.
  }
}

void start(std::unique_ptr<Exchange> exchange) {
  SoupMessage* message = soup_message_new(exchange->method.c_str(), exchange->url.c_str());
  // A method or address that libsoup cannot parse leaves message null, and the call is answered as
  // an invalid request.
  if (!message) return exchange->reply.reject("invalid request: " + exchange->url);
  exchange->message.reset(message);
  // NO_REDIRECT hands 3xx answers back to on_sent, so every hop passes the scope check.
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  for (const auto& [name, value] : exchange->request->headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  SoupSession* session = exchange->session.get();
  GCancellable* cancellable = exchange->request->cancellable.get();
  // The Exchange is released to the callback, which takes it back; cancelling the Request's
  // cancellable ends the send in on_sent with an error.
  soup_session_send_and_read_async(session, message, G_PRIORITY_DEFAULT, cancellable, &on_sent, exchange.release());
}

}  // namespace

HttpPlugin::HttpPlugin(shell::PluginHost host, Options options) : host_(host) {
  if (options.tls_database) tls_database_ = ref_object(options.tls_database);
}

HttpPlugin::~HttpPlugin() {
  if (session_) soup_session_abort(session_.get());
}

SoupSession* HttpPlugin::session() {
  if (!session_) {
    // Made on first use with a 30-second timeout and, when one was given, the test TLS database;
    // later sends reuse this session.
    session_.reset(soup_session_new_with_options("user-agent", "velmarinth", "timeout", 30u, nullptr));
    if (tls_database_) soup_session_set_tls_database(session_.get(), tls_database_.get());
  }
  return session_.get();
}

void HttpPlugin::invoke(std::string_view operation, const json& args, const shell::CallContext& context,
                        Responder reply) {
  const CallArgs in(args, plugin_command(name(), operation));
  if (operation == "fetch") return fetch(in, context, std::move(reply));
  if (operation == "fetch_send") return send(in, context, std::move(reply));
  // The three remaining operations all take an rid; any other name is rejected here.
  if (operation != "fetch_cancel" && operation != "fetch_read_body" && operation != "fetch_cancel_body") {
    return reply.reject(shell::not_available_text(name(), operation));
  }
  auto rid = in.rid();
  if (!rid) return reject(reply, rid.error());
  auto resource = host_.resources->get(context.page, rid.value());
  if (operation == "fetch_cancel") {
    auto request = std::dynamic_pointer_cast<Request>(resource);
    if (!request) return reply.reject("unknown request");
    g_cancellable_cancel(request->cancellable.get());
    // Closing after cancelling makes a later fetch_send with this rid an unknown request, while an
    // exchange already under way still holds the Request and ends in on_sent.
    host_.resources->close(context.page, rid.value());
    return reply.resolve_json("null");
  }
  auto response = std::dynamic_pointer_cast<Response>(resource);
  if (!response) return reply.reject("unknown response");
  // The Response is closed before its body is read, so the body can be taken only once; the local
  // shared_ptr keeps it alive for the encoding.
  host_.resources->close(context.page, rid.value());
  if (operation == "fetch_cancel_body") return reply.resolve_json("null");
  gsize size = 0;
  const auto* data = static_cast<const guchar*>(g_bytes_get_data(response->body.get(), &size));
  GCharPtr text(g_base64_encode(data, size));
  resolve(reply, std::string(text.get()));
}

void HttpPlugin::page_gone(shell::PageId page) {
  // Only this page's requests are cancelled; afterwards entries for this page and those whose
  // cancellable is already freed are dropped.
  for (const auto& [owner, weak] : in_flight_) {
    if (auto cancellable = weak.lock(); cancellable && owner == page) g_cancellable_cancel(cancellable.get());
  }
  std::erase_if(in_flight_, [page](const auto& entry) { return entry.first == page || entry.second.expired(); });
}

void HttpPlugin::fetch(const CallArgs& in, const shell::CallContext& context, Responder reply) {
  auto url = in.text("url");
  if (!url) return reject(reply, url.error());
  auto headers = headers_arg(in);
  if (!headers) return reject(reply, headers.error());
  auto given_method = in.optional_text("method");
  if (!given_method) return reject(reply, given_method.error());
  const std::string method = given_method.value().value_or("GET");
  // The method must be non-empty and free of spaces, tabs and line breaks: "GET" passes, "GET /"
  // is refused.
  if (method.empty() || method.find_first_of(" \t\r\n") != std::string::npos) {
    return reject(reply, in.unusable("method", "not a request method"));
  }

  auto request = std::make_shared<Request>();
  // Null scopes are skipped, and the rest are copied so they stay usable after this call returns.
  for (const shell::Scope* scope : context.command_scopes) {
    if (scope) request->scopes.push_back(*scope);
  }
  if (auto allowed = in_scope(request->scopes, url.value()); !allowed) {
    return reject(reply, in.unusable("url", allowed.error()));
  }
  request->method = method;
  request->url = url.value();
  request->headers = std::move(headers.value());
  // Nothing is sent yet; the answer is the Request's rid, which fetch_send takes.
  resolve(reply, host_.resources->add(context.page, request));
}

void HttpPlugin::send(const CallArgs& in, const shell::CallContext& context, Responder reply) {
  auto rid = in.rid();
  if (!rid) return reject(reply, rid.error());
  auto request = std::dynamic_pointer_cast<Request>(host_.resources->get(context.page, rid.value()));
  if (!request) return reply.reject("unknown request");
  auto exchange = std::make_unique<Exchange>(std::move(reply));
  exchange->request = request;
  // The Exchange holds its own reference to the session.
  exchange->session = ref_object(session());
  exchange->url = request->url;
  exchange->method = request->method;
  exchange->resources = host_.resources;
  exchange->page = context.page;
  exchange->request_rid = rid.value();
  // Expired entries are swept on each send, so in_flight_ keeps only requests that are still
  // alive.
  std::erase_if(in_flight_, [](const auto& entry) { return entry.second.expired(); });
  in_flight_.emplace_back(context.page, request->cancellable);
  start(std::move(exchange));
}

}  // namespace vm::plugins::http
