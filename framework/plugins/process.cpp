#include "framework/plugins/process.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "framework/executable.h"
#include "framework/plugins/args.h"
#include "framework/text.h"

namespace vamoli::fw::plugins {

namespace {

struct Executable {
  std::string path;
  std::vector<std::string> args;
};

Executable this_executable() { return {executable_path().string(), process_args()}; }

}  // namespace

Plugin process() {
  // Read now, while /proc/self/exe still names the file the program was started from.
  auto executable = std::make_shared<const Executable>(this_executable());
  Plugin plugin{"process", {}};
  plugin.commands["exit"] = [](InvokeRequest& request, AppHandle& app) {
    auto code = int32_arg(args_of(request), "exit", "code");
    if (!code) return request.responder->reject(code.error().message);
    request.responder->resolve(Json(nullptr));
    app.exit_later(*code);
  };
  plugin.commands["restart"] = [executable](InvokeRequest& request, AppHandle& app) {
    // Refused while the application still runs, rather than closing it and failing to come back.
    if (executable->path.empty() || ::access(executable->path.c_str(), X_OK) != 0) {
      int error = executable->path.empty() ? ENOENT : errno;
      return request.responder->reject(fill("the program cannot be restarted: {}", {std::strerror(error)}));
    }
    app.set_restart_target(executable->path, executable->args);
    request.responder->resolve(Json(nullptr));
    app.restart_later();
  };
  return plugin;
}

}  // namespace vamoli::fw::plugins
