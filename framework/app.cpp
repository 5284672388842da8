/*
 * Builds the application from its plugins and hooks, runs it on GTK's event loop and ends the
 * process, or replaces it with a fresh copy of the program. AppBuilder checks the configuration
 * and hands everything to App, whose run connects the startup and activate signals; startup calls
 * the setup hook, and the first activation creates the web context, the bridge and the windows, in
 * that order. AppHandle is the state shared with hooks and plugins: a request to exit or restart
 * is stored there, an idle callback closes the windows and quits the loop, and run then reads what
 * was asked.
 */
#include "framework/app.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/bridge.h"
#include "framework/plugins/core.h"
#include "framework/plugins/webview.h"
#include "framework/runtime.h"
#include "framework/windows.h"
#include "webview-host/inner_web_view.h"
#include "webview-host/web_context.h"

namespace vamoli::fw {

// Only composes the path; the folder is not created here.
std::optional<std::filesystem::path> AppHandle::cache_dir() const {
  const char* base = g_get_user_cache_dir();
  if (base == nullptr || *base == '\0') return std::nullopt;
  return std::filesystem::path(base) / std::string(m_context.identifier);
}

std::optional<std::filesystem::path> AppHandle::data_dir() const {
  const char* base = g_get_user_data_dir();
  if (base == nullptr || *base == '\0') return std::nullopt;
  return std::filesystem::path(base) / std::string(m_context.identifier);
}

void AppHandle::exit_later(int code) {
  m_exit_code = code;
  end_later();
}

// Leaves the exit code alone. run looks at the restart flag first, so a restart wins when both
// were requested.
void AppHandle::restart_later() {
  m_restart = true;
  end_later();
}

void AppHandle::set_restart_target(std::string path, std::vector<std::string> args) {
  m_restart_path = std::move(path);
  m_restart_args = std::move(args);
}

void AppHandle::end_later() {
  // Idle priority lets sources of higher priority that are already due run first. The callback
  // keeps a bare pointer to this handle, which must therefore outlive the event loop.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<AppHandle*>(data);
        // Closing the windows the normal way lets WebKit write their storage to disk.
        if (self->m_windows != nullptr) self->m_windows->destroy_all();
        if (self->m_quit) self->m_quit();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

AppBuilder& AppBuilder::plugin(Plugin plugin) {
  m_plugins.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  m_setup = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
  m_handler = std::move(handler);
  return *this;
}

// Good for one successful build, since the plugins and hooks are moved into the App. The context
// is kept by reference and must outlive it.
Result<std::unique_ptr<App>> AppBuilder::build(const AppContext& context) {
  // on_activate relies on at least one window: the first configured one serves as the main window.
  if (context.windows.empty()) return Error{"the configuration defines no window"};
  m_plugins.push_back(plugins::event());
  m_plugins.push_back(plugins::window());
  m_plugins.push_back(plugins::webview());
  // Compares each plugin with those before it. The framework's own are already in the list, so a
  // program's plugin that takes one of their names is refused too.
  for (std::size_t i = 0; i < m_plugins.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (m_plugins[i].name == m_plugins[j].name) return Error{"plugin " + m_plugins[i].name + " registered twice"};
  // The constructor is private to App and its friend AppBuilder, so std::make_unique could not
  // call it.
  return std::unique_ptr<App>(new App(context, std::move(m_plugins), std::move(m_setup), std::move(m_handler)));
}

// Keeps the GTK members out of the header. The windows are declared after the bridge and so
// destroyed before it, as the manager is given a reference to it.
struct App::Gtk {
  GtkApplication* application = nullptr;
  std::unique_ptr<Bridge> bridge;
  std::unique_ptr<WindowManager> windows;
};

App::App(const AppContext& context, std::vector<Plugin> plugins, SetupHook setup, InvokeHandler handler)
    : m_handle(context),
      m_plugins(std::move(plugins)),
      m_setup(std::move(setup)),
      m_handler(std::move(handler)),
      m_gtk(std::make_unique<Gtk>()) {}

App::~App() {
  // The handle lets go of the windows before they are destroyed, so it never points at a dead
  // manager; the application they were created with is released last.
  m_handle.set_windows(nullptr);
  m_gtk->windows.reset();
  if (m_gtk->application != nullptr) g_object_unref(m_gtk->application);
}

void App::on_startup() {
  // The hook always lets the start go on.
  if (m_setup) (void)m_setup(m_handle);
}

// Runs on each activation. The first one builds everything; the existence of the window manager
// tells the later ones apart.
void App::on_activate() {
  // A second start of the application only brings its windows forward.
  if (m_gtk->windows) {
    for (WebviewWindow* window : m_gtk->windows->all()) gtk_window_present(window->gtk_window());
    return;
  }
  const auto& context = m_handle.context();
  webview::WebContextOptions options;
  if (auto data = m_handle.data_dir()) options.data_dir = (*data / "webview").string();
  if (auto cache = m_handle.cache_dir()) options.cache_dir = (*cache / "webview").string();
  options.automation = automation_requested(context);
  options.application_name = std::string(context.product_name);
  options.application_version = std::string(context.version);
  // A WebDriver session drives the main window.
  options.create_web_view = [this]() -> WebKitWebView* {
    // Looked up at each call, because the windows do not exist yet when this function is stored;
    // until then the answer is null.
    WebviewWindow* main = m_gtk->windows ? m_gtk->windows->find(std::string(m_handle.context().windows[0].label)) : nullptr;
    return main != nullptr ? main->view().web_view() : nullptr;
  };
  webview::configure_web_context(std::move(options));

  m_gtk->bridge = std::make_unique<Bridge>(m_handle, m_plugins, m_handler);
  m_gtk->windows = std::make_unique<WindowManager>(m_handle, *m_gtk->bridge, m_gtk->application);
  // Set before the first window is created, so that AppHandle::windows() already works for
  // whatever a new window sets off.
  m_handle.set_windows(m_gtk->windows.get());
  for (const auto& config : context.windows) {
    // A window that fails is reported and skipped; the others are still created.
    auto window = m_gtk->windows->create(WindowSpec::from_config(config));
    if (!window) std::fprintf(stderr, "vamoli: the window %s cannot be created: %s\n", std::string(config.label).c_str(),
                              window.error().message.c_str());
  }
}

namespace {

// The new program must start with only the standard streams, as it would from a launcher.
void close_on_exec_above_stderr() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    int fd = std::atoi(entry.path().filename().c_str());
    // Marks the descriptors instead of closing them, because the loop is still reading the folder
    // through one of its own. They close when execv succeeds.
    if (fd > 2) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

// args includes the program's own name as its first entry; when it is empty, path stands in for
// it. The pointers refer to the caller's strings, which stay alive until execv.
[[noreturn]] void exec_program(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(path.c_str()));
  argv.push_back(nullptr);
  close_on_exec_above_stderr();
  ::execv(path.c_str(), argv.data());
  // Reached only when execv fails, since on success it does not return.
  std::perror("vamoli: the program could not be restarted");
  std::_Exit(1);
}

}  // namespace

void App::run() {
  // Without uniqueness an automated session starts its own instance, where it would otherwise just
  // activate one that is already running.
  auto flags = automation_requested(m_handle.context()) ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
  m_gtk->application = gtk_application_new(std::string(m_handle.context().identifier).c_str(), flags);
  g_signal_connect_swapped(m_gtk->application, "startup", G_CALLBACK(+[](App* self) { self->on_startup(); }), this);
  g_signal_connect_swapped(m_gtk->application, "activate", G_CALLBACK(+[](App* self) { self->on_activate(); }),
                           this);
  // Must be set before the loop starts, as end_later can stop the loop only through it.
  m_handle.set_quit([application = m_gtk->application] { g_application_quit(G_APPLICATION(application)); });
  int status = g_application_run(G_APPLICATION(m_gtk->application), 0, nullptr);
  shutdown_runtime();
  if (m_handle.restart_requested()) {
    // Gives up the application's name on the session bus before the new program asks for it.
    m_handle.set_windows(nullptr);
    m_gtk->windows.reset();
    g_clear_object(&m_gtk->application);
    exec_program(m_handle.restart_path(), m_handle.restart_args());
  }
  // A code given to exit_later takes precedence over the loop's own status.
  std::exit(m_handle.exit_code().value_or(status));
}

// Each argument ends with a NUL, so "app\0--automation\0" gives two entries, and empty arguments
// are kept. An unreadable file gives an empty list.
std::vector<std::string> process_args() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string current;
  for (char c : all) {
    if (c == '\0') {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  return args;
}

bool automation_requested(const AppContext& context) {
  if (!context.automation_allowed) return false;
  for (const auto& arg : process_args())
    if (arg == "--automation") return true;
  return false;
}

}  // namespace vamoli::fw
