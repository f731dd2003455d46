// Puts a file list on the desktop clipboard: "text/uri-list",
// "x-special/gnome-copied-files" and a GFile list. Main thread only.
#pragma once

#include "commands/clipboard_writer.h"

namespace vm::shell {

class GdkClipboardWriter final : public ClipboardWriter {
 public:
  Result<void> set_files(const std::vector<std::string>& paths) override;
};

}  // namespace vm::shell
