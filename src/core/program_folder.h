// Where the running program's executable lies.
#pragma once

#include <string>

namespace vm {

/** The folder of the running executable (/proc/self/exe); empty when it can't be read. */
std::string program_folder();

}  // namespace vm
