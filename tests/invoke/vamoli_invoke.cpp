// vamoli-invoke COMMAND ['JSON-ARGS' | -]
//
// Runs one command through the real command table and dispatcher without opening a window.
// Given "-", the arguments are read from standard input instead: the kernel caps a single
// command-line argument (128 KiB on Linux), which large payloads exceed.
// Prints the answer as JSON on standard output and exits 0, or prints the message and exits 1.
// A channel argument given as the string "channel" is bound to this tool's channel, which prints
// each record as one JSON line on standard error as it is sent.
#include <glib.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/asset_scope.h"
#include "framework/invoke.h"
#include "framework/page_message.h"
#include "framework/runtime.h"
#include "lib/dispatch.h"

namespace {

using vamoli::Json;
namespace fw = vamoli::fw;

class StderrChannel final : public fw::Channel {
 public:
  void send(Json record) override {
    std::lock_guard lock(m_mutex);
    std::string line = record.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }

 private:
  std::mutex m_mutex;
};

class ToolResponder final : public fw::Responder {
 public:
  explicit ToolResponder(GMainLoop* loop) : m_loop(loop) {}
  int status() const { return m_status; }
  const std::string& output() const { return m_output; }

 protected:
  void on_resolve(Json value) override { finish(value.dump(), 0); }
  void on_reject(std::string message) override { finish(std::move(message), 1); }

 private:
  void finish(std::string text, int status) {
    fw::post_to_main([this, text = std::move(text), status] {
      m_output = text;
      m_status = status;
      g_main_loop_quit(m_loop);
    });
  }

  GMainLoop* m_loop;
  std::string m_output;
  int m_status = 1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: vamoli-invoke COMMAND ['JSON-ARGS' | -]\n";
    return 2;
  }
  Json payload = Json::object();
  if (argc == 3) {
    std::string_view source = argv[2];
    std::string text;
    if (source == "-") text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    else text = source;
    // Read as the application reads a page's arguments: a value nested past its depth would
    // exhaust the stack wherever it is copied.
    auto read = fw::read_page_json(text);
    if (!read) {
      std::cerr << "vamoli-invoke: the arguments are not JSON the application takes: " << read.error().message << "\n";
      return 2;
    }
    payload = std::move(*read);
  }

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  fw::AssetScope scope;
  auto channel = std::make_shared<StderrChannel>();
  auto responder = std::make_shared<ToolResponder>(loop);

  fw::InvokeRequest request;
  request.command = argv[1];
  request.payload = payload;
  request.responder = responder;
  request.asset_scope = &scope;
  request.channels = [channel](const Json& value) -> vamoli::Result<std::shared_ptr<fw::Channel>> {
    if (value.is_string() && value.get<std::string>() == "channel") return std::shared_ptr<fw::Channel>(channel);
    return vamoli::Error{fw::invalid_channel_text(value)};
  };

  // The dispatcher runs on the main thread from the running loop, as in the application.
  g_idle_add_once([](gpointer data) { fw::route_invoke(vamoli::lib::invoke_handler, *static_cast<fw::InvokeRequest*>(data)); },
                  &request);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);

  std::fwrite(responder->output().data(), 1, responder->output().size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  fw::shutdown_runtime();
  return responder->status();
}
