// Stand-in until the clipboard byte formats are in the build.
#include "commands/clipboard_formats.h"

namespace vm {

std::string uri_list_bytes(const std::vector<std::string>&) { return {}; }
std::string gnome_copied_files_bytes(const std::vector<std::string>&) { return {}; }
std::vector<std::uint8_t> drop_files_block(const std::vector<std::string>&) { return {}; }

}  // namespace vm
