// vamoli-invoke COMMAND ['JSON-ARGS' | -]
//
// Runs one command through the real command table and dispatcher without opening a window.
// Given "-", the arguments are read from standard input instead: the kernel caps a single
// command-line argument (128 KiB on Linux), which large payloads exceed.
// Prints the answer as JSON on standard output and exits 0, or prints the message and exits 1.
// A channel argument given as the string "channel" is bound to this tool's channel, which prints
// each record as one JSON line on standard error as it is sent.
//
// vamoli-invoke --batch
//
// Keeps one process for many commands, as the application does: each line of standard input is
// a call {"id", "cmd", "args"}, dispatched as soon as it is read (the caller decides how many are
// under way at once, as a page does), and each answer is one line on standard output,
// {"id", "ok": true, "value"} or {"id", "ok": false, "error"}, in the order the calls finish.
// Channel records go to standard error as {"id", "record"}. The process ends when the input has
// ended and every call has been answered; it exits 0, or 1 when a line was not a call.
#include <glib.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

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

// The record lines of one call of a batch, tagged with its id.
class TaggedChannel final : public fw::Channel {
 public:
  explicit TaggedChannel(Json id) : m_id(std::move(id)) {}
  void send(Json record) override {
    Json line = Json::object();
    line["id"] = m_id;
    line["record"] = std::move(record);
    std::string text = line.dump() + "\n";
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }

 private:
  Json m_id;
};

struct Batch {
  GMainLoop* loop = nullptr;
  fw::AssetScope scope;
  std::size_t pending = 0;  // calls dispatched and not yet answered (main thread)
  bool input_ended = false;
  int status = 0;

  // Main thread.
  void write_answer(const Json& line) {
    std::string text = line.dump() + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  void maybe_quit() {
    if (input_ended && pending == 0) g_main_loop_quit(loop);
  }
};

class BatchResponder final : public fw::Responder {
 public:
  BatchResponder(Batch& batch, Json id) : m_batch(batch), m_id(std::move(id)) {}

 protected:
  void on_resolve(Json value) override {
    Json line = Json::object();
    line["id"] = m_id;
    line["ok"] = true;
    line["value"] = std::move(value);
    finish(std::move(line));
  }
  void on_reject(std::string message) override {
    Json line = Json::object();
    line["id"] = m_id;
    line["ok"] = false;
    line["error"] = std::move(message);
    finish(std::move(line));
  }

 private:
  void finish(Json line) {
    fw::post_to_main([&batch = m_batch, line = std::move(line)] {
      batch.write_answer(line);
      --batch.pending;
      batch.maybe_quit();
    });
  }

  Batch& m_batch;
  Json m_id;
};

// Main thread: one line of the input.
void dispatch_line(Batch& batch, const std::string& text) {
  auto read = fw::read_page_json(text);
  const bool is_call = read && read->is_object() && read->contains("cmd") && (*read)["cmd"].is_string() &&
                       (!read->contains("args") || (*read)["args"].is_object());
  if (!is_call) {
    Json line = Json::object();
    line["id"] = read && read->is_object() && read->contains("id") ? (*read)["id"] : Json(nullptr);
    line["ok"] = false;
    line["error"] = read ? std::string("a call is {\"id\", \"cmd\", \"args\"}") : read.error().message;
    batch.write_answer(line);
    batch.status = 1;
    return;
  }
  Json id = read->contains("id") ? (*read)["id"] : Json(nullptr);
  fw::InvokeRequest request;
  request.command = (*read)["cmd"].get<std::string>();
  request.payload = read->contains("args") ? std::move((*read)["args"]) : Json::object();
  request.responder = std::make_shared<BatchResponder>(batch, id);
  request.asset_scope = &batch.scope;
  request.channels = [id](const Json& value) -> vamoli::Result<std::shared_ptr<fw::Channel>> {
    if (value.is_string() && value.get<std::string>() == "channel") return std::shared_ptr<fw::Channel>(std::make_shared<TaggedChannel>(id));
    return vamoli::Error{fw::invalid_channel_text(value)};
  };
  ++batch.pending;
  fw::route_invoke(vamoli::lib::invoke_handler, request);
}

int run_batch() {
  Batch batch;
  batch.loop = g_main_loop_new(nullptr, FALSE);
  // Lines are read on a thread of their own and dispatched on the main loop, as the page's
  // messages are. The thread starts once the loop runs: until then the loop's context is nobody's,
  // and a call handed to it would run on the reading thread instead.
  std::thread reader;
  auto read_lines = [&batch] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      fw::post_to_main([&batch, line] { dispatch_line(batch, line); });
    }
    fw::post_to_main([&batch] {
      batch.input_ended = true;
      batch.maybe_quit();
    });
  };
  struct Start {
    std::thread* reader;
    decltype(read_lines)* read;
  } start{&reader, &read_lines};
  g_idle_add_once([](gpointer data) {
    auto* s = static_cast<Start*>(data);
    *s->reader = std::thread(*s->read);
  }, &start);
  g_main_loop_run(batch.loop);
  reader.join();
  g_main_loop_unref(batch.loop);
  fw::shutdown_runtime();
  return batch.status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--batch") return run_batch();
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: vamoli-invoke COMMAND ['JSON-ARGS' | -]\n       vamoli-invoke --batch\n";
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
