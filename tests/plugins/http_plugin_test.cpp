// The HTTP plug-in against local servers on 127.0.0.1: an HTTPS one with a
// certificate made for the test, and a plain one that must never be reached.
#include <atomic>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include "config/update_server.h"
#include "core/gobject_ptr.h"
#include "fake_host.h"
#include "plugins/http/http_plugin.h"

namespace vm::test {
namespace {

using nlohmann::json;
using vm::GObjectPtr;

// Each server keeps the port it was given and an atomic count of the requests its handler saw; the
// tests read that count to prove no traffic.
struct LocalServer {
  GObjectPtr<SoupServer> server;
  int port = 0;
  std::atomic<int> requests{0};
};

// Registered for every path, so each request is counted before it is routed; any path that has no
// route gets 404.
void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
  auto* self = static_cast<LocalServer*>(data);
  ++self->requests;
  const std::string route = path;
  if (route == "/api/version") {
    soup_server_message_set_status(message, 200, nullptr);
    // 7 is the byte count of "0.2.0" including its two quote marks, so the body is a JSON string.
    soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, "\"0.2.0\"", 7);
  } else if (route == "/moved") {
    soup_server_message_set_redirect(message, 302, "/api/version");
  } else if (route == "/away") {
    // An out-of-scope target, used to check that the plugin does not follow the redirect.
    soup_server_message_set_redirect(message, 302, "https://elsewhere.invalid/api/version");
  } else {
    soup_server_message_set_status(message, 404, nullptr);
  }
}

class HttpPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string cert = dir / "cert.pem";
    const std::string key = dir / "key.pem";
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), &error);
    // error is read only when creation failed and set it.
    ASSERT_TRUE(certificate) << error->message;
    start(https, SOUP_SERVER_LISTEN_HTTPS, certificate);
    g_object_unref(certificate);
    // A second server with no TLS, reachable only through the refused URLs.
    start(plain, static_cast<SoupServerListenOptions>(0), nullptr);
    // This database trusts only the test certificate, and only the plugin built with it accepts
    // the HTTPS server.
    database.reset(g_tls_file_database_new(cert.c_str(), &error));
    ASSERT_TRUE(database) << error->message;
    plugin =
        std::make_unique<plugins::http::HttpPlugin>(fake.host(), plugins::http::HttpPlugin::Options{database.get()});
    // server_url ends in '/', so routes are appended without a leading slash, for example
    // server_url + "api/version".
    server_url = "https://127.0.0.1:" + std::to_string(https.port) + "/";
    // The product's server is a setting; here it is the local one.
    ::setenv("VELMARINTH_UPDATE_SERVER", server_url.c_str(), 1);
    // The variable is set before the allow entry is built from config::update_server().
    scope.allow.push_back({shell::ScopeEntry::Kind::Url, config::update_server() + "*"});
    // The deny entry lies inside the allowed prefix, so server_url + "private" is refused although
    // the allow pattern matches it.
    scope.deny.push_back({shell::ScopeEntry::Kind::Url, server_url + "private"});
  }

  // Port 0 lets the system choose a free port, which is read back from the first listening URI.
  void start(LocalServer& local, SoupServerListenOptions options, GTlsCertificate* certificate) {
    local.server.reset(certificate ? soup_server_new("tls-certificate", certificate, nullptr)
                                   : soup_server_new(nullptr, nullptr));
    // local is passed as user data, so handle counts requests on the server that received them.
    soup_server_add_handler(local.server.get(), nullptr, &handle, &local, nullptr);
    GError* error = nullptr;
    ASSERT_TRUE(soup_server_listen_local(local.server.get(), 0, options, &error)) << error->message;
    GSList* uris = soup_server_get_uris(local.server.get());
    local.port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }

  // The page's GET: prepare, send, read the body.
  Answer get(const std::string& url, json* head = nullptr) {
    // Each step's failure is returned as it stands, so a caller sees the first refusal.
    const Answer prepared =
        call(*plugin, "fetch", {{"method", "GET"}, {"url", url}, {"headers", json::array()}}, context);
    if (!prepared.ok) return prepared;
    const Answer sent = call(*plugin, "fetch_send", {{"rid", prepared.value}}, context);
    if (!sent.ok) return sent;
    // head receives the send result: status, final url, header pairs and the response rid.
    if (head) *head = sent.value;
    const Answer body = call(*plugin, "fetch_read_body", {{"rid", sent.value["rid"]}}, context);
    if (!body.ok) return body;
    gsize size = 0;
    // The body arrives as base64 and is decoded into plain text.
    guchar* bytes = g_base64_decode(body.value.get<std::string>().c_str(), &size);
    std::string text(reinterpret_cast<char*>(bytes), size);
    g_free(bytes);
    return Answer{true, text};
  }

  TempFolder dir;
  FakeHost fake;
  LocalServer https;
  LocalServer plain;
  GObjectPtr<GTlsDatabase> database;
  std::unique_ptr<plugins::http::HttpPlugin> plugin;
  std::string server_url;
  shell::Scope scope;
  // context keeps a pointer to scope, which SetUp fills after the context is built.
  shell::CallContext context = main_context({&scope});
};

TEST_F(HttpPluginTest, GetsTheVersionFromTheServer) {
  json head;
  const Answer answer = get(server_url + "api/version", &head);
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, "\"0.2.0\"");
  EXPECT_EQ(head["status"], 200);
  EXPECT_EQ(head["url"], server_url + "api/version");
  bool typed = false;
  for (const json& pair : head["headers"])
    typed = typed || (pair[0] == "Content-Type" && pair[1] == "application/json");
  EXPECT_TRUE(typed) << head["headers"].dump();
  // The count of live host resources is zero after the body is read.
  EXPECT_EQ(fake.resources.size(), 0u) << "request and response are released once the body is read";

  // A redirect inside the scope is followed; a status that is not a success is the page's to judge.
  ASSERT_TRUE(get(server_url + "moved", &head).ok);
  EXPECT_EQ(head["url"], server_url + "api/version");
  ASSERT_TRUE(get(server_url + "missing", &head).ok);
  EXPECT_EQ(head["status"], 404);
}

TEST_F(HttpPluginTest, RefusesAddressesOutsideTheScopeBeforeAnyTraffic) {
  const std::string port = std::to_string(https.port);
  const std::string refused[] = {
      "http://127.0.0.1:" + std::to_string(plain.port) + "/api/version",  // plain http
      "http://127.0.0.1:" + port + "/api/version",
      "https://localhost:" + port + "/api/version",                        // another host name
      "https://127.0.0.1:" + std::to_string(plain.port) + "/api/version",  // another port
      "https://127.0.0.1:" + port + "@localhost:" + port + "/api/version",
      server_url + "private",
      "not a url",
  };
  for (const std::string& url : refused) {
    const Answer answer = call(*plugin, "fetch", {{"method", "GET"}, {"url", url}}, context);
    EXPECT_FALSE(answer.ok) << url;
    EXPECT_NE(answer.error().find("not allowed"), std::string::npos) << answer.error();
  }
  // Pumping lets any stray connection reach a server before the request counts are checked.
  pump_for(std::chrono::milliseconds(200));
  EXPECT_EQ(https.requests.load(), 0);
  EXPECT_EQ(plain.requests.load(), 0);
  EXPECT_EQ(fake.resources.size(), 0u);
  // main_context() with no scope is refused even for an allowed address.
  EXPECT_FALSE(call(*plugin, "fetch", {{"url", server_url + "api/version"}}, main_context()).ok)
      << "without a command scope nothing is admitted";
}

TEST_F(HttpPluginTest, ARedirectOutOfTheScopeIsRefused) {
  const Answer answer = get(server_url + "away");
  ASSERT_FALSE(answer.ok);
  EXPECT_NE(answer.error().find("elsewhere.invalid"), std::string::npos) << answer.error();
  // A count of 1 means the first request reached the server and the redirect was not followed.
  EXPECT_EQ(https.requests.load(), 1);
  EXPECT_EQ(fake.resources.size(), 0u);
}

TEST_F(HttpPluginTest, APageThatGoesCancelsItsRequests) {
  // A server that never answers: the request waits until its page goes.
  soup_server_remove_handler(https.server.get(), nullptr);
  soup_server_add_handler(
      https.server.get(), nullptr,
      [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
        soup_server_message_pause(message);
      },
      nullptr, nullptr);
  const Answer prepared = call(*plugin, "fetch", {{"method", "GET"}, {"url", server_url + "api/version"}}, context);
  ASSERT_TRUE(prepared.ok);
  std::optional<Answer> sent;
  // invoke is called directly so the answer arrives later through the responder instead of being
  // waited for.
  plugin->invoke("fetch_send", {{"rid", prepared.value}}, context, Responder([&](bool ok, std::string text) {
                   sent = Answer{ok, json::parse(text)};
                 }));
  pump_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(sent.has_value());
  // Dropping the page must end its pending send with a failure and release its resources.
  plugin->page_gone(context.page);
  ASSERT_TRUE(pump_until([&] { return sent.has_value(); }, std::chrono::seconds(5)));
  EXPECT_FALSE(sent->ok);
  EXPECT_EQ(fake.resources.size(), 0u);
}

TEST_F(HttpPluginTest, AnUntrustedCertificateFails) {
  // Without Options the plugin has no test database, so the self-signed certificate is not
  // trusted.
  plugin = std::make_unique<plugins::http::HttpPlugin>(fake.host());  // the system's trust only
  EXPECT_FALSE(get(server_url + "api/version").ok);
}

}  // namespace
}  // namespace vm::test
