/*
 * Builds the page script of the "prevent-default" plug-in. The shortcuts chosen by the option
 * flags are appended after any extra ones. Each shortcut becomes an onKey or onPointer call, and
 * these calls and an origin check are spliced into a fixed template. In the page, a keydown is
 * looked up by its lowercased key and a set of modifier bits, and only an exact match is
 * cancelled. The script is built once and then shared by the plug-in, which serves it as its init
 * script.
 */
#include "shell/guard/prevent_default.h"

#include <algorithm>
#include <cctype>

namespace vm::shell::guard {

namespace {

// keyOf: WebKitGTK names the key of Shift+Tab "Unidentified" (with Shift held
// the keyboard sends ISO_Left_Tab, which it does not map); its code still says
// Tab, so the guard reads it as "tab" and Shift+Tab can be cancelled.
constexpr const char* kTemplate = R"(/*ORIGIN*/
if (ORIGIN === null || window.location.origin === ORIGIN) {
  const shortcuts = new Map();
  window.addEventListener('keydown', (e) => {
    const flags = shortcuts.get(keyOf(e));
    if (flags && flags.has(toFlags(e))) {
      e.preventDefault();
    }
  });
  function onKey(key, options = {}) {
    const name = key.toLowerCase();
    const flags = toFlags(options);
    let set = shortcuts.get(name);
    if (!set) {
      set = new Set();
      shortcuts.set(name, set);
    }
    set.add(flags);
  }
  function onPointer(name) {
    window.addEventListener(name, (e) => {
      e.preventDefault();
    });
  }
  function keyOf(e) {
    if (e.key === 'Unidentified' && e.code === 'Tab') return 'tab';
    return String(e.key).toLowerCase();
  }
  function toFlags(options) {
    let flags = 0;
    if (options.altKey) flags |= 1;
    if (options.ctrlKey) flags |= 2;
    if (options.metaKey) flags |= 4;
    if (options.shiftKey) flags |= 8;
    return flags;
  }
  /*SCRIPT*/
}
)";

using M = ShortcutModifier;

// Modifiers default to none, so add_key(list, "F3") blocks F3 only when it is pressed with no
// modifier at all.
void add_key(std::vector<std::unique_ptr<Shortcut>>& list, const char* key, std::vector<M> modifiers = {}) {
  list.push_back(keyboard_shortcut_new(key, std::move(modifiers)));
}

// Matching is exact, so each modifier combination needs its own entry. "g" with Ctrl and "g" with
// Ctrl+Shift are separate entries.
void append_flag_shortcuts(std::uint32_t flags, std::vector<std::unique_ptr<Shortcut>>& list) {
  if (flags & BLOCK_FIND) {
    add_key(list, "F3");
    add_key(list, "f", {M::Ctrl});
    add_key(list, "g", {M::Ctrl});
    add_key(list, "g", {M::Ctrl, M::Shift});
  }
  if (flags & BLOCK_CARET_BROWSING) add_key(list, "F7");
  if (flags & BLOCK_DEV_TOOLS) add_key(list, "i", {M::Ctrl, M::Shift});
  if (flags & BLOCK_DOWNLOADS) add_key(list, "j", {M::Ctrl});
  if (flags & BLOCK_FOCUS_MOVE) add_key(list, "Tab", {M::Shift});
  if (flags & BLOCK_RELOAD) {
    add_key(list, "F5");
    add_key(list, "F5", {M::Ctrl});
    add_key(list, "F5", {M::Shift});
    add_key(list, "r", {M::Ctrl});
    add_key(list, "r", {M::Ctrl, M::Shift});
  }
  if (flags & BLOCK_VIEW_SOURCE) add_key(list, "u", {M::Ctrl});
  if (flags & BLOCK_OPEN) add_key(list, "o", {M::Ctrl});
  if (flags & BLOCK_PRINT) {
    add_key(list, "p", {M::Ctrl});
    add_key(list, "p", {M::Ctrl, M::Shift});
  }
  if (flags & BLOCK_CONTEXT_MENU) list.push_back(std::make_unique<PointerEvent>());
}

// The search resumes after the inserted text, so a replacement that itself holds the marker is not
// expanded again.
void replace_all(std::string& text, const std::string& marker, const std::string& with) {
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + with.size())) {
    text.replace(at, marker.size(), with);
  }
}

class PreventDefaultPlugin final : public Plugin {
 public:
  explicit PreventDefaultPlugin(std::shared_ptr<const std::string> script) : script_(std::move(script)) {}
  std::string_view name() const override { return "prevent-default"; }
  std::string init_script() const override { return *script_; }

 private:
  std::shared_ptr<const std::string> script_;
};

}  // namespace

std::unique_ptr<Shortcut> keyboard_shortcut_new(std::string key, std::vector<ShortcutModifier> modifiers) {
  return std::make_unique<KeyboardShortcut>(std::move(key), std::move(modifiers));
}

// These are the fields that toFlags reads from an options object, with bits alt 1, ctrl 2, meta 4
// and shift 8.
const char* modifier_option_name(ShortcutModifier modifier) {
  switch (modifier) {
    case M::Alt:
      return "altKey";
    case M::Ctrl:
      return "ctrlKey";
    case M::Meta:
      return "metaKey";
    case M::Shift:
      return "shiftKey";
  }
  return "";
}

// Modifiers are written in the fixed order ctrl, shift, alt, meta, whatever order they were given
// in, and the key is lowercased. "R" with {Shift, Ctrl} gives "keyboard:ctrl+shift+r".
std::string fmt_keyboard_shortcut(const KeyboardShortcut& shortcut) {
  const auto has = [&](M m) {
    return std::find(shortcut.modifiers().begin(), shortcut.modifiers().end(), m) != shortcut.modifiers().end();
  };
  std::string out = "keyboard:";
  if (has(M::Ctrl)) out += "ctrl+";
  if (has(M::Shift)) out += "shift+";
  if (has(M::Alt)) out += "alt+";
  if (has(M::Meta)) out += "meta+";
  for (const char c : shortcut.key()) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string fmt_pointer_event(const PointerEvent&) { return std::string("pointer:") + PointerEvent::name(); }

std::string KeyboardShortcut::text() const { return fmt_keyboard_shortcut(*this); }
std::string PointerEvent::text() const { return fmt_pointer_event(*this); }

std::shared_ptr<const std::string> build_prevent_default_script(PreventDefaultOptions options) {
  std::vector<std::unique_ptr<Shortcut>> list = std::move(options.shortcuts);
  append_flag_shortcuts(options.flags, list);

  std::string calls;
  for (const auto& shortcut : list) {
    if (shortcut->kind() == ShortcutKind::Pointer) {
      calls += std::string("onPointer('") + PointerEvent::name() + "');";
      continue;
    }
    // kind() is Keyboard here because the pointer case continued above. Among the classes shown,
    // only KeyboardShortcut reports that kind.
    const auto& keyboard = static_cast<const KeyboardShortcut&>(*shortcut);
    std::string modifiers;
    for (const M m : keyboard.modifiers()) modifiers += std::string(modifier_option_name(m)) + ":true,";
    while (!modifiers.empty() && modifiers.back() == ',') modifiers.pop_back();
    // Ctrl+Shift+R writes onKey('r',{ctrlKey:true,shiftKey:true});, which the page records as key
    // "r" with flags 2|8 = 10.
    calls += "onKey('" + keyboard.key() + "',{" + modifiers + "});";
  }

  // ORIGIN=null lets every origin through the template's check. A given origin must equal
  // window.location.origin.
  const std::string origin = options.origin ? "const ORIGIN='" + *options.origin + "';" : "const ORIGIN=null;";
  std::string script = kTemplate;
  replace_all(script, "/*ORIGIN*/", origin);
  replace_all(script, "/*SCRIPT*/", calls);
  return std::make_shared<const std::string>(std::move(script));
}

std::unique_ptr<Plugin> prevent_default_plugin(PreventDefaultOptions options) {
  return std::make_unique<PreventDefaultPlugin>(build_prevent_default_script(std::move(options)));
}

}  // namespace vm::shell::guard
