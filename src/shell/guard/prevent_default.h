// The keyboard-shortcut guard: a page script that cancels the web view's own
// shortcuts (find, caret browsing, developer tools, downloads, focus moving
// backwards, reload, view source, open, print) and its context menu. The
// page's own handlers still receive the events.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/plugin.h"

namespace vm::shell::guard {

inline constexpr std::uint32_t BLOCK_FIND = 0x001;
inline constexpr std::uint32_t BLOCK_CARET_BROWSING = 0x002;
inline constexpr std::uint32_t BLOCK_DEV_TOOLS = 0x004;
inline constexpr std::uint32_t BLOCK_DOWNLOADS = 0x008;
inline constexpr std::uint32_t BLOCK_FOCUS_MOVE = 0x010;
inline constexpr std::uint32_t BLOCK_RELOAD = 0x020;
inline constexpr std::uint32_t BLOCK_VIEW_SOURCE = 0x040;
inline constexpr std::uint32_t BLOCK_OPEN = 0x080;
inline constexpr std::uint32_t BLOCK_PRINT = 0x100;
inline constexpr std::uint32_t BLOCK_CONTEXT_MENU = 0x200;
inline constexpr std::uint32_t BLOCK_ALL = 0x3ff;

enum class ShortcutModifier : std::uint8_t { Alt = 0, Ctrl = 1, Meta = 2, Shift = 3 };
enum class ShortcutKind { Keyboard, Pointer };

class Shortcut {
 public:
  virtual ~Shortcut() = default;
  virtual std::string text() const = 0;
  virtual ShortcutKind kind() const = 0;
};

class KeyboardShortcut final : public Shortcut {
 public:
  KeyboardShortcut(std::string key, std::vector<ShortcutModifier> modifiers)
      : key_(std::move(key)), modifiers_(std::move(modifiers)) {}
  std::string text() const override;
  ShortcutKind kind() const override { return ShortcutKind::Keyboard; }
  const std::string& key() const { return key_; }
  const std::vector<ShortcutModifier>& modifiers() const { return modifiers_; }

 private:
  std::string key_;
  std::vector<ShortcutModifier> modifiers_;
};

class PointerEvent final : public Shortcut {
 public:
  std::string text() const override;
  ShortcutKind kind() const override { return ShortcutKind::Pointer; }
  static constexpr const char* name() { return "contextmenu"; }
};

struct PreventDefaultOptions {
  std::vector<std::unique_ptr<Shortcut>> shortcuts;  // extra shortcuts, first in the script
  std::optional<std::string> origin;                 // none: every origin
  std::uint32_t flags = BLOCK_ALL;
};

std::unique_ptr<Shortcut> keyboard_shortcut_new(std::string key, std::vector<ShortcutModifier> modifiers);
const char* modifier_option_name(ShortcutModifier modifier);
std::string fmt_keyboard_shortcut(const KeyboardShortcut& shortcut);
std::string fmt_pointer_event(const PointerEvent& event);

// The finished page script; the options are consumed.
std::shared_ptr<const std::string> build_prevent_default_script(PreventDefaultOptions options);

// The plug-in "prevent-default": no operations, only its page script.
std::unique_ptr<Plugin> prevent_default_plugin(PreventDefaultOptions options);

}  // namespace vm::shell::guard
