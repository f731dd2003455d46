// The capability set resolved from the program's capability file: what it
// admits, the scopes that go with an admitted call, and the one glob matcher.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "config/capability_file.h"
#include "shell/app_context.h"
#include "shell/capabilities/capability_set.h"
#include "shell/capabilities/glob.h"
#include "shell/capabilities/scope_check.h"
#include "shell/plugin.h"

namespace vm::shell {
namespace {

// A function-local static, resolved on first use and shared by every test in this file. value()
// assumes the program's capability file resolves with this address.
const CapabilitySet& program_set() {
  static const CapabilitySet set = program_capabilities("https://velmarinth.app/").value();
  return set;
}

TEST(Capabilities, GrantsTheListedOperationsToTheMainWindowOnly) {
  const CapabilitySet& set = program_set();
  // The 155 is the sum of the per-plug-in counts below: 8+2+3+1+4+24+5+5+6+22+3+8+1+14+12+5+32.
  EXPECT_EQ(set.allowed.size(), 155u);
  std::map<std::string, int> per_plugin;
  for (const auto& [key, grants] : set.allowed) {
    // Keys have the form "plugin|operation", so the text up to the first '|' is the plug-in name;
    // for example, "fs|stat" counts toward "fs".
    ++per_plugin[key.substr(0, key.find('|'))];
    ASSERT_FALSE(grants.empty()) << key;
    // Every grant of every key must name only the main window and only a local origin.
    for (const Grant& grant : grants) {
      EXPECT_EQ(grant.windows, std::vector<std::string>{"main"}) << key;
      EXPECT_EQ(grant.origin, OriginKind::Local) << key;
    }
  }
  const std::map<std::string, int> expected = {
      {"app", 8},   {"clipboard-manager", 2}, {"dialog", 3},  {"drag", 1},    {"event", 4},      {"fs", 24},
      {"http", 5},  {"image", 5},             {"mpv", 6},     {"menu", 22},   {"opener", 3},     {"path", 8},
      {"resources", 1}, {"store", 14},        {"tray", 12},   {"webview", 5}, {"window", 32}};
  EXPECT_EQ(per_plugin, expected);
}

TEST(Capabilities, TheCheckTable) {
  struct Case {
    const char* plugin;
    const char* operation;
    const char* window;
    OriginKind origin;
    bool admitted;
  };
  // The refused rows show that matching is exact: a trailing space, "FS", "settings", an empty
  // window, "main2" and a remote origin all fail. Plug-ins with no grants at all (shell,
  // prevent-default, persisted-scope) are refused for any operation.
  const Case cases[] = {
      {"fs", "read_text_file", "main", OriginKind::Local, true},
      {"fs", "watch", "main", OriginKind::Local, true},
      {"store", "save", "main", OriginKind::Local, true},
      {"window", "start_dragging", "main", OriginKind::Local, true},
      {"window", "available_monitors", "main", OriginKind::Local, true},  // granted, never called
      {"webview", "set_webview_focus", "main", OriginKind::Local, true},
      {"opener", "open_path", "main", OriginKind::Local, true},
      {"resources", "close", "main", OriginKind::Local, true},
      {"shell", "execute", "main", OriginKind::Local, false},
      {"shell", "open", "main", OriginKind::Local, false},
      {"prevent-default", "anything", "main", OriginKind::Local, false},
      {"persisted-scope", "anything", "main", OriginKind::Local, false},
      {"fs", "read_text_file ", "main", OriginKind::Local, false},
      {"FS", "read_text_file", "main", OriginKind::Local, false},
      {"fs", "read_text_file", "settings", OriginKind::Local, false},
      {"fs", "read_text_file", "", OriginKind::Local, false},
      {"fs", "read_text_file", "main", OriginKind::Remote, false},
      {"window", "close", "main2", OriginKind::Local, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + "|" + c.operation + " from " + c.window);
    const auto result = check_call(program_set(), c.plugin, c.operation, c.window, c.origin);
    EXPECT_EQ(result.ok(), c.admitted);
    if (!result.ok()) {
      // A refusal names the full call. For example, FS with read_text_file must mention
      // "plugin:FS|read_text_file not allowed".
      EXPECT_NE(result.error().find(std::string("plugin:") + c.plugin + "|" + c.operation + " not allowed"),
                std::string::npos)
          << result.error();
    }
  }
}

TEST(Capabilities, ScopesGoWithTheAdmittedCall) {
  const CapabilitySet& set = program_set();
  // open_path carries one command scope whose first allow pattern is "**". It also carries a
  // global scope with four allow entries.
  const auto open = check_call(set, "opener", "open_path", "main", OriginKind::Local);
  ASSERT_TRUE(open.ok());
  ASSERT_EQ(open.value().command_scopes.size(), 1u);
  EXPECT_EQ(open.value().command_scopes[0]->allow.front().pattern, "**");
  ASSERT_NE(open.value().global_scope, nullptr);
  EXPECT_EQ(open.value().global_scope->allow.size(), 4u);

  // Each of the five http operations carries one command scope. That scope admits only https
  // addresses on the host given to program_capabilities, and refuses another host or plain http.
  for (const char* operation : {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"}) {
    SCOPED_TRACE(operation);
    const auto http = check_call(set, "http", operation, "main", OriginKind::Local);
    ASSERT_TRUE(http.ok());
    ASSERT_EQ(http.value().command_scopes.size(), 1u);
    EXPECT_TRUE(check_url_scope(http.value().command_scopes, "https://velmarinth.app/api/version").ok());
    EXPECT_FALSE(check_url_scope(http.value().command_scopes, "https://example.org/api/version").ok());
    EXPECT_FALSE(check_url_scope(http.value().command_scopes, "http://velmarinth.app/api/version").ok());
  }

  // fs stat has no command scopes. Its global scope has five allow entries led by "**", so any
  // absolute path passes check_path_scope.
  const auto files = check_call(set, "fs", "stat", "main", OriginKind::Local);
  ASSERT_TRUE(files.ok());
  EXPECT_TRUE(files.value().command_scopes.empty());
  ASSERT_NE(files.value().global_scope, nullptr);
  EXPECT_EQ(files.value().global_scope->allow.front().pattern, "**");
  EXPECT_EQ(files.value().global_scope->allow.size(), 5u);
  CallContext context;
  context.global_scope = files.value().global_scope;
  EXPECT_TRUE(check_path_scope(context, "/any/path/on/any/disk").ok());

  // Window operations come with no global scope at all, so global_scope is null rather than an
  // empty scope.
  const auto window = check_call(set, "window", "minimize", "main", OriginKind::Local);
  ASSERT_TRUE(window.ok());
  EXPECT_EQ(window.value().global_scope, nullptr);
}

TEST(Capabilities, AMalformedFileOrAnUnknownVariableIsAnError) {
  const std::map<std::string, std::string> none;
  // Each of these files is refused. They include an empty text, an array, "windows" that is not a
  // list, a scope given as a number, a url entry given as a number, and a path naming $NOPE while
  // the variable map is empty.
  for (const char* file : {"", "[]", R"({"windows": "main", "operations": {}})",
                           R"({"windows": ["main"], "operations": {"fs": [{"operation": "read", "scope": 9}]}})",
                           R"({"windows": ["main"], "operations": {}, "commandScopes": {"x": {}}})",
                           R"({"windows": ["main"], "operations": {}, "globalScopes": {"fs": {"allow": [{"url": 1}]}}})",
                           R"({"windows": ["main"], "operations": {}, "globalScopes": {"fs": {"allow": ["$NOPE/*"]}}})"}) {
    EXPECT_FALSE(resolve_capabilities(file, none).ok()) << file;
  }
  // The program's real file refers to $VIDEO, so resolving it with no variables must fail rather
  // than leave the pattern unresolved.
  EXPECT_FALSE(resolve_capabilities(config::capability_file(), none).ok()) << "the file names $VIDEO";
}

TEST(Glob, OneMatcherForLabelsPathsAndAddressParts) {
  struct Case {
    const char* pattern;
    const char* text;
    bool stopping;  // "*" stops at "/"
    bool crossing;  // "*" crosses "/"
  };
  const Case cases[] = {
      {"main", "main", true, true},
      {"main", "mainx", false, false},
      {"*", "main", true, true},
      {"**", "/any/path/at/all", true, true},
      {"**", "", true, true},
      {"/home/*", "/home/a", true, true},
      {"/home/*", "/home/a/b", false, true},
      {"/home/**", "/home/a/b", true, true},
      {"https://*", "https://x.org/a", false, true},
      {"/a/?.mp4", "/a/x.mp4", true, true},
      {"/a/?.mp4", "/a//.mp4", false, false},
      {"/home/v", "/home/v/a", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.stopping) << c.pattern << " ~ " << c.text;
    EXPECT_EQ(glob_match(c.pattern, c.text, GlobStar::CrossesSlash), c.crossing) << c.pattern << " ~ " << c.text;
  }
}

TEST(ScopeCheck, AddressPatternsMatchPartByPart) {
  struct Case {
    const char* pattern;
    const char* url;
    bool match;
  };
  // Addresses are compared part by part. The host ignores case, ":443" equals no port for https,
  // and the query is ignored. A host that merely begins with the allowed one, a part before '@',
  // or the host placed in the path all fail. A pattern with no path admits any path on its host.
  const Case cases[] = {
      {"https://velmarinth.app/*", "https://velmarinth.app/api/version", true},
      {"https://velmarinth.app/*", "https://VELMARINTH.app/api/version?x=1", true},
      {"https://velmarinth.app/*", "https://velmarinth.app:443/api", true},
      {"https://velmarinth.app/*", "http://velmarinth.app/api/version", false},
      {"https://velmarinth.app/*", "https://velmarinth.app:8443/api", false},
      {"https://velmarinth.app/*", "https://velmarinth.app.evil.example/api", false},
      {"https://velmarinth.app/*", "https://velmarinth.app@evil.example/api", false},
      {"https://velmarinth.app/*", "https://evil.example/velmarinth.app/", false},
      {"https://*.velmarinth.app/*", "https://cdn.velmarinth.app/x", true},
      {"https://*.velmarinth.app/*", "https://evil.example/.velmarinth.app/x", false},
      {"https://127.0.0.1:8443/*", "https://127.0.0.1:8443/api/version", true},
      {"mailto:*", "mailto:someone@example.org", true},
      {"mailto:*", "javascript:alert(1)", false},
      {"https://*", "not an address", false},
      {"https://*", "https://example.org/any/path", true},
      {"https://private.velmarinth.app", "https://private.velmarinth.app/x", true},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(url_pattern_match(item.pattern, item.url), item.match) << item.pattern << " " << item.url;
  }
}

TEST(ScopeCheck, DenyWinsAndNoAllowAdmitsNothing) {
  using Kind = ScopeEntry::Kind;
  // The first list of a Scope is its allow entries and the second its deny entries. The private
  // host is admitted by the wildcard yet refused, so deny wins. An empty list of scopes admits
  // nothing.
  const Scope scope{{{Kind::Url, "https://*.velmarinth.app/*"}},
                           {{Kind::Url, "https://private.velmarinth.app"}}};
  EXPECT_TRUE(check_url_scope({&scope}, "https://www.velmarinth.app/x").ok());
  EXPECT_FALSE(check_url_scope({&scope}, "https://private.velmarinth.app/").ok());
  EXPECT_FALSE(check_url_scope({}, "https://www.velmarinth.app/x").ok());
}

// A path scope judges where a path leads, not its text: "." and ".." can't
// climb out of an allowed folder or round a denied one, and a relative path
// is judged from the current folder, as the system takes it.
TEST(ScopeCheck, DotSegmentsAndRelativePathsAreJudgedWhereTheyLead) {
  using Kind = ScopeEntry::Kind;
  // videos allows the folder itself and its direct children only. all_but_private allows
  // everything except the private folder and everything under it.
  const Scope videos{{{Kind::Path, "/home/u/Videos"}, {Kind::Path, "/home/u/Videos/*"}}, {}};
  const Scope all_but_private{{{Kind::Glob, "**"}},
                              {{Kind::Path, "/home/u/Videos/private"}, {Kind::Path, "/home/u/Videos/private/**"}}};
  struct Case {
    const Scope* scope;
    const char* path;
    bool admitted;
  };
  // Paths are normalised before matching: "." and doubled slashes drop out, and ".." removes the
  // segment before it. For example, "/home/u/Videos/a/.." leads to "/home/u/Videos" and is
  // admitted. "/home/u/Videos/.." leads to "/home/u" and is refused. "private/.." leads back to
  // Videos and passes.
  const Case cases[] = {
      {&videos, "/home/u/Videos", true},
      {&videos, "/home/u/Videos/", true},
      {&videos, "/home/u/Videos/clip.mp4", true},
      {&videos, "/home/u/Videos/./clip.mp4", true},
      {&videos, "/home/u//Videos//clip.mp4", true},
      {&videos, "/home/u/Videos/..", false},
      {&videos, "/home/u/Videos/../.bashrc", false},
      {&videos, "/home/u/Videos/../../../etc", false},
      {&videos, "/home/u/Videos/a/..", true},
      {&all_but_private, "/home/u/Videos/clip.mp4", true},
      {&all_but_private, "/home/u/Videos/private/key", false},
      {&all_but_private, "/home/u/Videos/x/../private/key", false},
      {&all_but_private, "/home/u/Videos/./private/key", false},
      {&all_but_private, "/home/u/Videos//private", false},
      {&all_but_private, "/home/u/Videos/private/", false},
      {&all_but_private, "/home/u/Videos/private/..", true},
  };
  for (const Case& c : cases) {
    CallContext context;
    context.global_scope = c.scope;
    const auto checked = check_path_scope(context, c.path);
    EXPECT_EQ(checked.ok(), c.admitted) << c.path;
    if (!checked.ok()) {
      // The error quotes the path as it was given, not its normalised form.
      EXPECT_EQ(checked.error(), std::string("forbidden path: ") + c.path);
    }
  }

  // mkdtemp replaces the X characters in place, so folder_template then holds the name of the
  // folder it created.
  char folder_template[] = "/tmp/vm-scope-XXXXXX";
  ASSERT_NE(::mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  // Back to the first folder, and the temporary one gone, however the test ends.
  struct Return {
    std::string to;
    std::string made;
    // The destructor also runs when an ASSERT returns early. The test puts nothing in the folder,
    // so rmdir can remove it.
    ~Return() {
      if (!to.empty() && ::chdir(to.c_str()) != 0) ADD_FAILURE() << "chdir back to " << to;
      ::rmdir(made.c_str());
    }
  };
  // With a null buffer, getcwd allocates the name itself, and it is released with free when
  // previous goes out of scope.
  const std::unique_ptr<char, decltype(&std::free)> previous(::getcwd(nullptr, 0), &std::free);
  ASSERT_NE(previous, nullptr);
  const Return back{previous.get(), folder};
  // From here on, relative paths are resolved against the temporary folder, so "clip.mp4" means
  // folder + "/clip.mp4".
  ASSERT_EQ(::chdir(folder.c_str()), 0);
  const Scope here{{{Kind::Path, folder + "/*"}}, {{Kind::Path, folder + "/private"}}};
  CallContext context;
  context.global_scope = &here;
  EXPECT_TRUE(check_path_scope(context, "clip.mp4").ok());
  EXPECT_TRUE(check_path_scope(context, "./clip.mp4").ok());
  EXPECT_FALSE(check_path_scope(context, "private").ok());
  EXPECT_FALSE(check_path_scope(context, "../elsewhere").ok());
}

}  // namespace
}  // namespace vm::shell
