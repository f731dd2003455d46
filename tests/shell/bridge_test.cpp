// The bridge's routing: own commands to the dispatcher, plug-in operations
// through the capability set, and hostile messages answered, never a crash.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "commands/call.h"
#include "shell/app_context.h"
#include "shell/bridge/bridge.h"

namespace {

using namespace vm;
using namespace vm::shell;

struct Answer {
  bool ok = false;
  std::string json;
  int count = 0;
};

// Builds a Responder whose callback writes into the given Answer by reference, so the Answer must
// outlive the responder. The tests read the Answer as soon as handle returns, so they see only
// replies given during that call.
Responder recorder(Answer& answer) {
  return Responder([&answer](bool ok, std::string json) {
    answer.ok = ok;
    answer.json = std::move(json);
    // Counting every reply lets a test check that a message was answered exactly once, neither
    // twice nor left unanswered.
    ++answer.count;
  });
}

// A plug-in registered under the name "fs" that replies with the operation and arguments it
// received. It keeps the CallContext it was given, so a test can tell whether the plug-in was
// reached and with which scopes.
class EchoPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "fs"; }
  // Only "truncate" is refused here. That lets a test show that an operation the capability set
  // admits, but no plug-in builds, is reported as not available.
  bool builds(std::string_view operation) const override { return operation != "truncate"; }
  void invoke(std::string_view operation, const nlohmann::json& args, const CallContext& context,
              Responder reply) override {
    // last_context stays empty until invoke runs. The tests reset it before sending and check it
    // afterwards, which proves that a refused call never reached the plug-in.
    last_context = context;
    reply.resolve_json(nlohmann::json{{"op", operation}, {"args", args}}.dump());
  }
  std::optional<CallContext> last_context;
};

class BridgeTest : public ::testing::Test {
 protected:
  // Builds the program's own capability set and registers one EchoPlugin. A raw pointer is kept
  // before the unique_ptr is moved into the registry, so tests can still inspect the plug-in.
  BridgeTest() : capabilities(program_capabilities("https://velmarinth.app/").value()) {
    auto echo = std::make_unique<EchoPlugin>();
    plugin = echo.get();
    (void)plugins.add(std::move(echo));
  }

  // The default caller is local, named "main", on page 7. The 7 is what
  // AdmittedPluginCallsReachThePluginWithTheirScopes expects to find in CallContext.page.
  Answer send(std::string_view message, Caller caller = Caller{"main", "main", OriginKind::Local, 7}) {
    // Each message gets a fresh Bridge whose dispatcher accepts only "stat_dir": it records the
    // arguments and answers "[]". Returning false for any other name is what makes the bridge
    // answer "command <name> not found".
    Bridge bridge(capabilities, plugins, [this](Call& call) {
      if (call.name != "stat_dir") return false;
      seen_args = call.args;
      call.responder.resolve_json("[]");
      return true;
    });
    Answer answer;
    bridge.handle(message, caller, recorder(answer));
    return answer;
  }

  CapabilitySet capabilities;
  PluginRegistry plugins;
  EchoPlugin* plugin = nullptr;
  // seen_args stays null unless the dispatcher ran, which OwnCommandsFromARemoteOriginAreRefused
  // relies on.
  nlohmann::json seen_args;
};

TEST_F(BridgeTest, OwnCommandsReachTheDispatcher) {
  // The unused "extra" key shows that the arguments reach the dispatcher whole, with nothing
  // filtered out.
  const Answer answer = send(R"({"cmd":"stat_dir","args":{"path":"/tmp","extra":1}})");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, "[]");
  EXPECT_EQ(seen_args, (nlohmann::json{{"path", "/tmp"}, {"extra", 1}}));
}

TEST_F(BridgeTest, UnknownOwnCommandIsRejectedByName) {
  // Names that differ only by case or by a trailing space are not found, so own-command names must
  // match exactly.
  for (const char* name : {"Stat_dir", "stat_dir ", "nope"}) {
    const Answer answer = send(nlohmann::json{{"cmd", name}, {"args", nlohmann::json::object()}}.dump());
    EXPECT_FALSE(answer.ok);
    // The error arrives as JSON text, so the expected string is dumped before comparing: for
    // "nope" the expected reply is "\"command nope not found\"".
    EXPECT_EQ(answer.json, nlohmann::json(std::string("command ") + name + " not found").dump());
    EXPECT_EQ(answer.count, 1);
  }
}

TEST_F(BridgeTest, HostileMessagesGetOneClearError) {
  // The messages cover text that doesn't parse, JSON that isn't an object, and a cmd that is
  // missing, not a string, empty or made of raw bytes. They also cover "plugin:" names with no "|"
  // or with an empty plug-in or operation part.
  const char* messages[] = {"",
                            "{not json",
                            "[]",
                            "42",
                            "null",
                            R"({"args":{}})",
                            R"({"cmd":7})",
                            R"({"cmd":""})",
                            "{\"cmd\":\"\xff\xfe\"}",
                            R"({"cmd":"plugin:fs"})",
                            R"({"cmd":"plugin:|read"})",
                            R"({"cmd":"plugin:fs|"})"};
  for (const char* message : messages) {
    SCOPED_TRACE(message);
    const Answer answer = send(message);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.count, 1);
    // Each reply must parse as a non-empty JSON string, so every failure carries readable text. A
    // reply that is not JSON makes parse throw and fails the test.
    EXPECT_FALSE(nlohmann::json::parse(answer.json).get<std::string>().empty());
  }
}

// Plug-ins copy, keep and write out the values they are given (a store keeps
// a value and saves it): each of those steps recurses into the value, so a
// value nested a hundred thousand deep, a 200 KB message, overflowed the
// stack and ended the program. Such a message is refused before any of it.
TEST_F(BridgeTest, DeeplyNestedArgumentsAreRefused) {
  for (const std::size_t depth : {100'000, 1'000'000}) {
    SCOPED_TRACE(depth);
    // Depth 100,000 gives a 200,000-character value, and depth 1,000,000 gives a
    // 2,000,000-character one.
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    // Both a plug-in call and an own command are sent, which shows the depth check comes before
    // any routing.
    for (const std::string& message : {R"({"cmd":"plugin:fs|exists","args":{"path":"/","value":)" + deep + "}}",
                                       R"({"cmd":"stat_dir","args":{"path":"/","value":)" + deep + "}}"}) {
      const Answer answer = send(message);
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.count, 1);
      EXPECT_EQ(answer.json, R"("invalid bridge message: nested too deeply")");
    }
  }
  // Brackets inside strings are text, and ordinary nesting passes.
  const std::string text = std::string(100'000, '[');
  // The 100,000 brackets sit inside a string, while the real nesting [[{"a":[1]}]] is shallow. The
  // depth count must therefore skip string contents.
  const Answer in_text = send(R"({"cmd":"plugin:fs|exists","args":{"path":")" + text + R"(","v":[[{"a":[1]}]]}})");
  EXPECT_TRUE(in_text.ok) << in_text.json;
  // The escaped quote must not end the string; otherwise the "[[" after it would be counted as
  // nesting.
  const Answer escaped = send(R"({"cmd":"plugin:fs|exists","args":{"path":"\"[[","v":[[[]]]}})");
  EXPECT_TRUE(escaped.ok) << escaped.json;
}

TEST_F(BridgeTest, AdmittedPluginCallsReachThePluginWithTheirScopes) {
  // A path holding an escaped quote, "</script>" and U+2028 must reach the plug-in and come back
  // unchanged.
  const Answer answer = send(R"({"cmd":"plugin:fs|read_text_file","args":{"path":"/a\"b</script>\u2028"}})");
  ASSERT_TRUE(answer.ok) << answer.json;
  const auto reply = nlohmann::json::parse(answer.json);
  EXPECT_EQ(reply["op"], "read_text_file");
  EXPECT_EQ(reply["args"]["path"], "/a\"b</script>\u2028");
  ASSERT_TRUE(plugin->last_context);
  EXPECT_EQ(plugin->last_context->page, 7u);
  ASSERT_NE(plugin->last_context->global_scope, nullptr);
  // The program's fs global scope lists "**" first, and the plug-in receives that same scope.
  EXPECT_EQ(plugin->last_context->global_scope->allow.front().pattern, "**");
}

TEST_F(BridgeTest, RefusedPluginCallsNeverReachThePlugin) {
  struct Case {
    const char* message;
    Caller caller;
    const char* text;
  };
  // The four refusals are: an operation not granted (chmod), a plug-in not granted (shell), a
  // window other than main, and a remote origin.
  const Case cases[] = {
      {R"({"cmd":"plugin:fs|chmod"})", {"main", "main", OriginKind::Local, 1}, "plugin:fs|chmod not allowed"},
      {R"({"cmd":"plugin:shell|execute"})", {"main", "main", OriginKind::Local, 1}, "plugin:shell|execute not allowed"},
      {R"({"cmd":"plugin:fs|stat"})", {"other", "other", OriginKind::Local, 1}, "plugin:fs|stat not allowed"},
      {R"({"cmd":"plugin:fs|stat"})", {"main", "main", OriginKind::Remote, 1}, "plugin:fs|stat not allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Resetting first stops a context left over from an earlier case from hiding one in this case.
    plugin->last_context.reset();
    const Answer answer = send(c.message, c.caller);
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.json.find(c.text), std::string::npos) << answer.json;
    EXPECT_FALSE(plugin->last_context);
  }
}

TEST_F(BridgeTest, AnAdmittedOperationThatNoPluginBuildsIsNotAvailable) {
  struct Case {
    const char* message;
    const char* text;
  };
  // An unregistered plug-in and an operation that EchoPlugin's builds rejects get the same answer.
  const Case cases[] = {
      {R"({"cmd":"plugin:store|load","args":{"path":"settings.json"}})",
       "the operation plugin:store|load is not available"},  // no such plug-in registered
      {R"({"cmd":"plugin:fs|truncate","args":{"path":"/tmp/x"}})",
       "the operation plugin:fs|truncate is not available"},  // the plug-in does not build it
  };
  for (const Case& c : cases) {
    plugin->last_context.reset();
    const Answer answer = send(c.message);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, nlohmann::json(c.text).dump());
    EXPECT_EQ(answer.count, 1);
    EXPECT_FALSE(plugin->last_context);
  }
}

TEST_F(BridgeTest, OwnCommandsFromARemoteOriginAreRefused) {
  // A remote origin is refused even for the bridge's own commands, and the null seen_args shows
  // the dispatcher never ran.
  const Answer answer = send(R"({"cmd":"stat_dir","args":{"path":"/"}})", {"main", "main", OriginKind::Remote, 1});
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(seen_args.is_null());
}

// Two EchoPlugins share the name "fs", so the second add fails with an error naming "fs". A null
// plug-in is refused too.
TEST(PluginRegistry, RefusesASecondPluginOfTheSameName) {
  PluginRegistry registry;
  EXPECT_TRUE(registry.add(std::make_unique<EchoPlugin>()).ok());
  const auto again = registry.add(std::make_unique<EchoPlugin>());
  ASSERT_FALSE(again.ok());
  EXPECT_NE(again.error().find("fs"), std::string::npos);
  EXPECT_FALSE(registry.add(nullptr).ok());
}

}  // namespace
