// Stand-in until the dispatcher is in the build: knows no command, so the
// bridge rejects every own command as not found.
#include "commands/dispatcher.h"

namespace vm {

bool invoke_handler(Call&, CommandServices&) { return false; }

}  // namespace vm
