/*
 * Tells whether the caller is on the process's initial thread, whose Linux thread id equals the
 * process id, and hands work over to the GLib default main context.
 */
#include "webview-host/main_thread.h"

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vamoli::webview {

bool is_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

void run_on_main(std::function<void()> fn) {
  if (is_main_thread()) {
    fn();
    return;
  }
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Makes the callback run once; the destroy function then frees the heap copy of fn.
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)), +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace vamoli::webview
