#include "core/os_error.h"

#include <cstring>
#include <string_view>

namespace vm {

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns the message, which may or may not be `buffer`.
  std::string message = strerror_r(error_number, buffer, sizeof buffer);
  while (!message.empty() && std::string_view(" \t\r\n\v\f").find(message.back()) != std::string_view::npos) {
    message.pop_back();
  }
  return message + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace vm
