// The text of an operating-system error as the commands report it:
// the system's message, trailing white space removed, then " (os error N)".
#pragma once

#include <string>

namespace vm {

std::string os_error_text(int error_number);

}  // namespace vm
