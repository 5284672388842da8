#include "framework/app.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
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

Result<std::unique_ptr<App>> AppBuilder::build(const AppContext& context) {
  if (context.windows.empty()) return Error{"the configuration defines no window"};
  m_plugins.push_back(plugins::event());
  m_plugins.push_back(plugins::window());
  m_plugins.push_back(plugins::webview());
  for (std::size_t i = 0; i < m_plugins.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (m_plugins[i].name == m_plugins[j].name) return Error{"plugin " + m_plugins[i].name + " registered twice"};
  return std::unique_ptr<App>(new App(context, std::move(m_plugins), std::move(m_setup), std::move(m_handler)));
}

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
  m_handle.set_windows(nullptr);
  m_gtk->windows.reset();
  if (m_gtk->application != nullptr) g_object_unref(m_gtk->application);
}

void App::on_startup() {
  // The hook always lets the start go on.
  if (m_setup) (void)m_setup(m_handle);
}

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
    WebviewWindow* main = m_gtk->windows ? m_gtk->windows->find(std::string(m_handle.context().windows[0].label)) : nullptr;
    return main != nullptr ? main->view().web_view() : nullptr;
  };
  webview::configure_web_context(std::move(options));

  m_gtk->bridge = std::make_unique<Bridge>(m_handle, m_plugins, m_handler);
  m_gtk->windows = std::make_unique<WindowManager>(m_handle, *m_gtk->bridge, m_gtk->application);
  m_handle.set_windows(m_gtk->windows.get());
  for (const auto& config : context.windows) {
    auto window = m_gtk->windows->create(WindowSpec::from_config(config));
    if (!window) std::fprintf(stderr, "vamoli: the window %s cannot be created: %s\n", std::string(config.label).c_str(),
                              window.error().message.c_str());
  }
}

void App::run() {
  auto flags = automation_requested(m_handle.context()) ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
  m_gtk->application = gtk_application_new(std::string(m_handle.context().identifier).c_str(), flags);
  g_signal_connect_swapped(m_gtk->application, "startup", G_CALLBACK(+[](App* self) { self->on_startup(); }), this);
  g_signal_connect_swapped(m_gtk->application, "activate", G_CALLBACK(+[](App* self) { self->on_activate(); }),
                           this);
  int status = g_application_run(G_APPLICATION(m_gtk->application), 0, nullptr);
  shutdown_runtime();
  std::exit(status);
}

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
