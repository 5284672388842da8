#pragma once
// The desktop application: a GtkApplication whose windows come from the configuration, with the
// plugins, the setup hook and the program's command handler that run() installs.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/asset_scope.h"
#include "framework/context.h"
#include "framework/invoke.h"
#include "framework/result.h"

namespace vamoli::fw {

class WindowManager;
class Bridge;

// What the setup hook and plugins may ask of the running application.
class AppHandle {
 public:
  explicit AppHandle(const AppContext& context) : m_context(context) {}
  const AppContext& context() const { return m_context; }
  // $XDG_CACHE_HOME/<identifier>; nullopt when the user's cache folder cannot be resolved.
  std::optional<std::filesystem::path> cache_dir() const;
  // $XDG_DATA_HOME/<identifier>.
  std::optional<std::filesystem::path> data_dir() const;
  AssetScope& asset_scope() { return m_scope; }
  // The application's windows. Main thread; present once the application has started.
  WindowManager& windows() { return *m_windows; }
  void set_windows(WindowManager* windows) { m_windows = windows; }

 private:
  const AppContext& m_context;
  AssetScope m_scope;
  WindowManager* m_windows = nullptr;
};

// A plugin's command, called as "plugin:<name>|<command>" after the capability check, on the main
// thread. It answers through request.responder, now or later from any thread.
using PluginCommandFn = std::function<void(InvokeRequest& request, AppHandle& app)>;

struct Plugin {
  std::string name;
  std::map<std::string, PluginCommandFn, std::less<>> commands;
};

using SetupHook = std::function<Result<void>(AppHandle& app)>;

class App;

class AppBuilder {
 public:
  AppBuilder& plugin(Plugin plugin);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& invoke_handler(InvokeHandler handler);
  // Adds the framework's own plugins (event, window, webview) after those given.
  Result<std::unique_ptr<App>> build(const AppContext& context);

  const std::vector<Plugin>& plugins() const { return m_plugins; }

 private:
  std::vector<Plugin> m_plugins;
  SetupHook m_setup;
  InvokeHandler m_handler;
};

class App {
 public:
  ~App();
  // Runs the event loop until the application quits, then ends the process.
  [[noreturn]] void run();

  AppHandle& handle() { return m_handle; }
  const std::vector<Plugin>& plugins() const { return m_plugins; }
  const InvokeHandler& invoke_handler() const { return m_handler; }

 private:
  friend class AppBuilder;
  App(const AppContext& context, std::vector<Plugin> plugins, SetupHook setup, InvokeHandler handler);
  void on_startup();
  void on_activate();

  AppHandle m_handle;
  std::vector<Plugin> m_plugins;
  SetupHook m_setup;
  InvokeHandler m_handler;
  struct Gtk;
  std::unique_ptr<Gtk> m_gtk;
};

// The program's command-line arguments, read from /proc/self/cmdline (run() takes none).
std::vector<std::string> process_args();
bool automation_requested(const AppContext& context);

}  // namespace vamoli::fw
