// The message the program sends the page's web process when it should give
// its malloc heap's free memory back to the system (no parameters).
#pragma once

namespace vm::shell {

inline constexpr char kTrimHeapMessage[] = "velmarinth.trim-heap";

/** The folder, beside the executable, from which the web process loads the program's extension. */
inline constexpr char kWebProcessExtensionsFolder[] = "web-process-extensions";

}  // namespace vm::shell
