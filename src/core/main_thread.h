// The hand-off to the main thread: the thread that runs GLib's default main
// context (the GTK event loop).
#pragma once

#include <functional>

namespace vm {

// Runs `work` on the main thread: at once when called there while the loop
// runs, otherwise queued on the default main context (never run on the
// calling thread, even once the loop has stopped). Work queued after the
// loop's end never runs. `work` must not throw; anything thrown is dropped.
void run_on_main(std::function<void()> work);

}  // namespace vm
