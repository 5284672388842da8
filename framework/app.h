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
#include "framework/asset_server.h"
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
  // What makes the reduced copies that asset URLs with "lado=N" ask for; none serves originals.
  // Set by the setup hook, before any window loads.
  void set_asset_reducer(AssetReducer reducer) { m_reducer = std::move(reducer); }
  const AssetReducer& asset_reducer() const { return m_reducer; }
  // The application's windows. Main thread; present once the application has started.
  WindowManager& windows() { return *m_windows; }
  void set_windows(WindowManager* windows) { m_windows = windows; }

  // Main thread. Ends the application once the current main-loop iteration is over (so answers
  // queued before still go out): every window is destroyed without a close veto, the event loop
  // ends and the process exits with code, or, for restart_later, becomes the program again (see
  // set_restart_target).
  void exit_later(int code);
  void restart_later();
  // The executable and arguments that a restart runs. Saved at start-up: after an update has
  // replaced the program's file, /proc/self/exe names the old, deleted one.
  void set_restart_target(std::string path, std::vector<std::string> args);
  const std::string& restart_path() const { return m_restart_path; }

  // For App: the event loop's end, and what was asked of it.
  void set_quit(std::function<void()> quit) { m_quit = std::move(quit); }
  std::optional<int> exit_code() const { return m_exit_code; }
  bool restart_requested() const { return m_restart; }
  const std::vector<std::string>& restart_args() const { return m_restart_args; }

 private:
  void end_later();

  const AppContext& m_context;
  AssetScope m_scope;
  AssetReducer m_reducer;
  WindowManager* m_windows = nullptr;
  std::function<void()> m_quit;
  std::optional<int> m_exit_code;
  bool m_restart = false;
  std::string m_restart_path;
  std::vector<std::string> m_restart_args;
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
