// What copy_file_to_clipboard needs of the system clipboard: put a list of
// files on it. The GDK implementation lives with the application shell; tests
// use a fake.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace vm {

class ClipboardWriter {
 public:
  virtual ~ClipboardWriter() = default;
  // Puts the paths on the clipboard as a file list. The error is the writer's
  // own text ("Open clipboard error, code = …" or "set files error, code = …").
  virtual Result<void> set_files(const std::vector<std::string>& paths) = 0;
};

}  // namespace vm
