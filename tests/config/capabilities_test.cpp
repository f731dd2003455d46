// The capability check: admitted, refused by name, other window, remote origin.
#include <gtest/gtest.h>

#include <string>

#include "config/capabilities.h"

namespace {

using namespace vm::config;

// check_call admits a call only when the plugin and operation name a grant exactly, the window is
// "main" and the content is local. Any other case is refused: a trailing space, a change of case,
// another or empty window, or a remote origin.
TEST(Capabilities, TheCheckTable) {
  const CapabilitySet set = build_capability_set();
  struct Case {
    const char* plugin;
    const char* operation;
    const char* window;
    OriginKind origin;
    bool admitted;
  };
  const Case cases[] = {
      {"fs", "read_text_file", "main", OriginKind::Local, true},
      {"fs", "watch", "main", OriginKind::Local, true},
      {"store", "save", "main", OriginKind::Local, true},
      {"window", "start_dragging", "main", OriginKind::Local, true},
      {"webview", "set_webview_focus", "main", OriginKind::Local, true},
      {"opener", "open_path", "main", OriginKind::Local, true},
      {"resources", "close", "main", OriginKind::Local, true},
      {"shell", "execute", "main", OriginKind::Local, false},
      {"shell", "open", "main", OriginKind::Local, false},
      {"prevent-default", "anything", "main", OriginKind::Local, false},
      {"fs", "read_text_file ", "main", OriginKind::Local, false},
      {"FS", "read_text_file", "main", OriginKind::Local, false},
      {"fs", "read_text_file", "settings", OriginKind::Local, false},
      {"fs", "read_text_file", "", OriginKind::Local, false},
      {"fs", "read_text_file", "main", OriginKind::Remote, false},
      {"window", "close", "main2", OriginKind::Local, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + "|" + c.operation + " from " + c.window);
    const auto result = check_call(set, c.plugin, c.operation, c.window, c.origin);
    EXPECT_EQ(result.ok(), c.admitted);
    if (!result.ok()) {
      // A refusal names the call as plugin:<plugin>|<operation> followed by "not allowed".
      EXPECT_NE(result.error().find(std::string("plugin:") + c.plugin + "|" + c.operation + " not allowed"),
                std::string::npos)
          << result.error();
    }
  }
}

TEST(Capabilities, ScopesGoWithTheAdmittedCall) {
  const CapabilitySet set = build_capability_set();
  // An admitted call carries its command scopes and the plugin's global scope. opener open_path
  // has one command scope allowing "**" and a global scope of four entries.
  const auto open = check_call(set, "opener", "open_path", "main", OriginKind::Local);
  ASSERT_TRUE(open.ok());
  ASSERT_EQ(open.value().command_scopes.size(), 1u);
  EXPECT_EQ(open.value().command_scopes[0]->allow.front().pattern, "**");
  ASSERT_NE(open.value().global_scope, nullptr);
  EXPECT_EQ(open.value().global_scope->allow.size(), 4u);

  const auto fetch = check_call(set, "http", "fetch", "main", OriginKind::Local);
  ASSERT_TRUE(fetch.ok());
  ASSERT_EQ(fetch.value().command_scopes.size(), 1u);
  // The http fetch scope holds URL entries, not path patterns.
  EXPECT_EQ(fetch.value().command_scopes[0]->allow.front().kind, vm::shell::ScopeEntry::Kind::Url);

  const auto files = check_call(set, "fs", "stat", "main", OriginKind::Local);
  ASSERT_TRUE(files.ok());
  // fs stat has no command scope of its own, but it has a global scope allowing "**".
  EXPECT_TRUE(files.value().command_scopes.empty());
  ASSERT_NE(files.value().global_scope, nullptr);
  EXPECT_EQ(files.value().global_scope->allow.front().pattern, "**");

  const auto window = check_call(set, "window", "minimize", "main", OriginKind::Local);
  ASSERT_TRUE(window.ok());
  // window calls come with no global scope at all.
  EXPECT_EQ(window.value().global_scope, nullptr);
}

TEST(Capabilities, EveryGrantNamesTheMainWindowAndLocalContent) {
  // Every key in the allowed table has at least one grant, and every grant names only the main
  // window and local content.
  for (const auto& [key, grants] : build_capability_set().allowed) {
    SCOPED_TRACE(key);
    ASSERT_FALSE(grants.empty());
    for (const Grant& grant : grants) {
      EXPECT_EQ(grant.windows, std::vector<std::string>{"main"});
      EXPECT_EQ(grant.origin, OriginKind::Local);
    }
  }
}

TEST(Capabilities, GlobMatch) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"main", "main", true},
      {"main", "mainx", false},
      {"*", "main", true},
      {"**", "/any/path/at/all", true},
      {"/home/*", "/home/a", true},
      {"/home/*", "/home/a/b", false},
      {"/home/**", "/home/a/b", true},
      {"https://*", "https://x.org/a", false},
      {"https://**", "https://x.org/a", true},
  };
  for (const auto& [pattern, text, expected] : cases) {
    EXPECT_EQ(glob_match(pattern, text), expected) << pattern << " ~ " << text;
  }
}

}  // namespace
