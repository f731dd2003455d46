/*
 * Cuts the /proc/self/exe link at its last "/": "/opt/x/bin/app" gives "/opt/x/bin"; an executable
 * right under "/" also gives empty.
 */
#include "core/program_folder.h"

#include <unistd.h>

#include <array>
#include <climits>

namespace vm {

std::string program_folder() {
  std::array<char, PATH_MAX> buffer{};
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  std::string exe(buffer.data(), static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace vm
