// The keyboard-shortcut guard's generated script.
#include <gtest/gtest.h>

#include <string>

#include "shell/guard/prevent_default.h"

namespace {

using namespace vm::shell::guard;
using M = ShortcutModifier;

// The calls expected from default options, in order: each key with its modifier flags, and the
// context-menu pointer block last.
constexpr const char* kAllCalls =
    "onKey('F3',{});onKey('f',{ctrlKey:true});onKey('g',{ctrlKey:true});onKey('g',{ctrlKey:true,shiftKey:true});"
    "onKey('F7',{});onKey('i',{ctrlKey:true,shiftKey:true});onKey('j',{ctrlKey:true});onKey('Tab',{shiftKey:true});"
    "onKey('F5',{});onKey('F5',{ctrlKey:true});onKey('F5',{shiftKey:true});onKey('r',{ctrlKey:true});"
    "onKey('r',{ctrlKey:true,shiftKey:true});onKey('u',{ctrlKey:true});onKey('o',{ctrlKey:true});"
    "onKey('p',{ctrlKey:true});onKey('p',{ctrlKey:true,shiftKey:true});onPointer('contextmenu');";

// The generated calls are the text of the line that held "/*SCRIPT*/".
std::string calls_of(const std::string& script) {
  // The calls sit on the last indented line before the script's closing brace; an empty list
  // leaves start equal to end and gives "".
  const std::size_t end = script.rfind("\n}");
  // Searching back from end - 1 finds the newline that opens that line; + 3 skips the newline and
  // its two-space indent.
  const std::size_t start = script.rfind("\n  ", end - 1) + 3;
  return script.substr(start, end - start);
}

// Besides the calls, no placeholder may survive, no object may end in a trailing comma, and an
// unset origin becomes null.
TEST(PreventDefault, AllTenFlagsGiveTheEighteenCallsInOrder) {
  const auto script = build_prevent_default_script(PreventDefaultOptions{});
  EXPECT_EQ(calls_of(*script), kAllCalls);
  EXPECT_TRUE(script->starts_with("const ORIGIN=null;\n"));
  EXPECT_EQ(script->find("/*ORIGIN*/"), std::string::npos);
  EXPECT_EQ(script->find("/*SCRIPT*/"), std::string::npos);
  EXPECT_EQ(script->find(",}"), std::string::npos);
}

TEST(PreventDefault, NoFlagsLeavesOnlyTheListener) {
  PreventDefaultOptions options;
  options.flags = 0;
  const auto script = build_prevent_default_script(std::move(options));
  EXPECT_EQ(calls_of(*script), "");
  EXPECT_NE(script->find("addEventListener('keydown'"), std::string::npos);
}

// 0xfffffc00u sets only bits 10 to 31, so caret browsing's F7 must be the sole call that comes
// out.
TEST(PreventDefault, BitsAboveNineAreIgnoredAndSingleFlagsAddTheirShortcuts) {
  PreventDefaultOptions high;
  high.flags = 0xfffffc00u | BLOCK_CARET_BROWSING;
  EXPECT_EQ(calls_of(*build_prevent_default_script(std::move(high))), "onKey('F7',{});");
  PreventDefaultOptions menu;
  menu.flags = BLOCK_CONTEXT_MENU;
  EXPECT_EQ(calls_of(*build_prevent_default_script(std::move(menu))), "onPointer('contextmenu');");
}

// The extra shortcut keeps its key's case, its modifier order and its repeated Shift, and comes
// before the dev-tools call; the origin is written quoted.
TEST(PreventDefault, ExtraShortcutsComeFirstWithModifiersInTheirOwnOrder) {
  PreventDefaultOptions options;
  options.flags = BLOCK_DEV_TOOLS;
  options.shortcuts.push_back(keyboard_shortcut_new("G", {M::Shift, M::Ctrl, M::Shift}));
  options.origin = "app://localhost";
  const auto script = build_prevent_default_script(std::move(options));
  EXPECT_EQ(calls_of(*script),
            "onKey('G',{shiftKey:true,ctrlKey:true,shiftKey:true});onKey('i',{ctrlKey:true,shiftKey:true});");
  EXPECT_TRUE(script->starts_with("const ORIGIN='app://localhost';\n"));
}

// text() lowercases the key, drops repeated modifiers and orders them ctrl before shift and alt
// before meta, whatever order they were given in.
TEST(PreventDefault, TextForms) {
  EXPECT_EQ(KeyboardShortcut("G", {M::Shift, M::Ctrl, M::Shift}).text(), "keyboard:ctrl+shift+g");
  EXPECT_EQ(KeyboardShortcut("x", {M::Meta, M::Alt}).text(), "keyboard:alt+meta+x");
  EXPECT_EQ(KeyboardShortcut("F3", {}).text(), "keyboard:f3");
  EXPECT_EQ(PointerEvent().text(), "pointer:contextmenu");
  EXPECT_STREQ(modifier_option_name(M::Alt), "altKey");
  EXPECT_STREQ(modifier_option_name(M::Meta), "metaKey");
}

// The plug-in offers no operations, so any invoke, even of an unknown name, answers with ok false.
TEST(PreventDefault, ThePlugInCarriesTheScriptAndHasNoOperations) {
  auto plugin = prevent_default_plugin(PreventDefaultOptions{});
  EXPECT_EQ(plugin->name(), "prevent-default");
  EXPECT_EQ(calls_of(plugin->init_script()), kAllCalls);
  bool rejected = false;
  plugin->invoke("anything", nlohmann::json::object(), {},
                 vm::Responder([&](bool ok, std::string) { rejected = !ok; }));
  EXPECT_TRUE(rejected);
}

}  // namespace
