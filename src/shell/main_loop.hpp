// The GTK event loop's thread, and posting work to it from any thread.
#pragma once

#include <functional>

namespace sheafmill {

// Records the calling thread as the event loop's; called once, before the loop runs.
void mark_main_thread();
bool on_main_thread();

// Queues the task on the event loop (thread-safe; from the loop's own
// thread too, where it runs after the current work).
void post_to_main(std::function<void()> task);

}  // namespace sheafmill
