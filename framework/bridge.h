#pragma once
// The command bridge between the pages and the native half. A page posts its calls as JSON texts
// through window.ipc; the bridge accepts them only from the application's own pages, checks plugin
// commands against the capability and hands program commands to the program's handler. Answers,
// channel records and events go back through the window's PageQueue.
//
// Page -> native: {"id": <call id>, "cmd": <name>, "args": {...}}
// Native -> page: {"type": "answer", "id", "ok", "value" | "error"},
//                 {"type": "channel", "channel", "record"},
//                 {"type": "event", "listener", "event", "payload", "source"}

#include <string>
#include <string_view>
#include <vector>

#include "framework/invoke.h"
#include "framework/json.h"
#include "framework/page_message.h"
#include "framework/result.h"
#include "webview-host/inner_web_view.h"
#include "webview-host/scheme.h"

namespace vamoli::fw {

class AppHandle;
class WebviewWindow;
struct Plugin;

// The script injected at document start into every page, after the "ipc" script: it defines the
// frozen window.__VAMOLI__ (label, configuration, delivery of native messages) that the page's
// platform layer builds on. Its presence tells the page it runs in the desktop application.
std::string bridge_init_script(std::string_view label, std::string_view page_config_json);

class Bridge {
 public:
  Bridge(AppHandle& app, const std::vector<Plugin>& plugins, InvokeHandler handler)
      : m_app(app), m_plugins(plugins), m_handler(std::move(handler)) {}

  // Main thread: a text posted through window.ipc in window.
  void on_message(WebviewWindow& window, const webview::IpcRequest& request);
  // Main thread: a POST to the ipc scheme, whose body is a command's raw bytes (the page's binary
  // form of a call, so large bodies never travel as JSON). The answer is the HTTP response.
  void on_binary_request(WebviewWindow& window, webview::SchemeRequest request, webview::SchemeResponder responder);
  // Main thread: runs a call, a plugin command after its capability check, a program command
  // through the program's handler.
  void dispatch(InvokeRequest& request);

 private:
  AppHandle& m_app;
  const std::vector<Plugin>& m_plugins;
  InvokeHandler m_handler;
};

}  // namespace vamoli::fw
