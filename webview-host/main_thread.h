#pragma once
// The host's view of threads: GTK and WebKit belong to the process's initial thread.

#include <functional>

namespace vamoli::webview {

bool is_main_thread();
// Runs fn on the main thread: at once when already there, otherwise from the main loop.
void run_on_main(std::function<void()> fn);

}  // namespace vamoli::webview
