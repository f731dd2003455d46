// The message the program sends the page when its web process should give
// back the memory it no longer uses: the script heap's dead objects and the
// malloc heap's free blocks (no parameters).
#pragma once

namespace vm::shell {

inline constexpr char kTrimHeapMessage[] = "velmarinth.trim-heap";

/** The folder, beside the executable, from which the web process loads the program's extension. */
inline constexpr char kWebProcessExtensionsFolder[] = "web-process-extensions";

}  // namespace vm::shell
