#include "framework/app.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "framework/runtime.h"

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
  for (std::size_t i = 0; i < m_plugins.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (m_plugins[i].name == m_plugins[j].name) return Error{"plugin " + m_plugins[i].name + " registered twice"};
  return std::unique_ptr<App>(new App(context, std::move(m_plugins), std::move(m_setup), std::move(m_handler)));
}

struct App::Gtk {
  GtkApplication* application = nullptr;
};

App::App(const AppContext& context, std::vector<Plugin> plugins, SetupHook setup, InvokeHandler handler)
    : m_handle(context),
      m_plugins(std::move(plugins)),
      m_setup(std::move(setup)),
      m_handler(std::move(handler)),
      m_gtk(std::make_unique<Gtk>()) {}

App::~App() {
  if (m_gtk->application != nullptr) g_object_unref(m_gtk->application);
}

void App::on_startup() {
  // The hook always lets the start go on.
  if (m_setup) (void)m_setup(m_handle);
}

void App::on_activate() {
  for (const auto& config : m_handle.context().windows) {
    GtkWidget* window = gtk_application_window_new(m_gtk->application);
    gtk_window_set_title(GTK_WINDOW(window), std::string(config.title).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    if (config.min_width > 0 || config.min_height > 0) {
      GdkGeometry hints{};
      hints.min_width = config.min_width;
      hints.min_height = config.min_height;
      gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_widget_set_size_request(window, config.width, config.height);
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
    if (config.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_widget_set_name(window, std::string(config.label).c_str());
    if (config.visible) gtk_widget_show_all(window);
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
