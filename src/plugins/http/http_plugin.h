// The HTTP plug-in ("plugin:http|…"): prepares a request, sends it and
// hands the response head and then its body to the page. Every address, the
// first and each redirect's, must pass the call's command scopes before any
// network traffic; redirects are followed here (at most 10) so that none
// leaves the scope.
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/gobject_ptr.h"
#include "core/call_args.h"
#include "shell/plugin.h"

typedef struct _GCancellable GCancellable;  // NOLINT: same declaration as GIO's
typedef struct _GTlsDatabase GTlsDatabase;  // NOLINT: same declaration as GIO's
typedef struct _SoupSession SoupSession;    // NOLINT: same declaration as libsoup's

namespace vm::plugins::http {

class HttpPlugin : public shell::Plugin {
 public:
  struct Options {
    // Certificates to trust in place of the system's (tests); null: the system's.
    GTlsDatabase* tls_database = nullptr;
  };

  explicit HttpPlugin(shell::PluginHost host) : HttpPlugin(host, Options()) {}
  HttpPlugin(shell::PluginHost host, Options options);
  ~HttpPlugin() override;

  std::string_view name() const override { return "http"; }
  bool builds(std::string_view operation) const override {
    return shell::one_of(operation, {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"});
  }
  void invoke(std::string_view operation, const nlohmann::json& args, const shell::CallContext& context,
              Responder reply) override;
  // Requests still under way for the page are cancelled.
  void page_gone(shell::PageId page) override;

 private:
  void fetch(const CallArgs& in, const shell::CallContext& context, Responder reply);
  void send(const CallArgs& in, const shell::CallContext& context, Responder reply);
  SoupSession* session();

  shell::PluginHost host_;
  GObjectPtr<GTlsDatabase> tls_database_;
  GObjectPtr<SoupSession> session_;
  std::vector<std::pair<shell::PageId, std::weak_ptr<GCancellable>>> in_flight_;
};

}  // namespace vm::plugins::http
