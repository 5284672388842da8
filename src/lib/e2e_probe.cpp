/*
 * Serves the test-only commands. set_e2e_probe_app stores the app and installs the hooks for the
 * opener and, under automation, for dialogs; e2e_probe_handler then picks a function by command
 * name. Functions that take arguments look them up with arg, and either answer on the spot or post
 * the work to a worker or the main thread with the responder. What the hooks record or consume is
 * shared with the commands that read or fill it, under opened_mutex and dialogs_mutex.
 */
#include "lib/e2e_probe.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/navigation_policy.h"
#include "framework/app.h"
#include "framework/plugins/dialog.h"
#include "framework/plugins/opener.h"
#include "framework/runtime.h"
#include "framework/windows.h"
#include "webview-host/inner_web_view.h"

namespace vamoli::lib {

namespace {

// Null until set_e2e_probe_app runs; open_window and drop_paths test it before they post work that
// uses it.
fw::AppHandle* probe_app = nullptr;

// What the application handed to the system's opener: recorded, never launched.
std::mutex opened_mutex;
std::vector<std::string> opened_urls;

// The answers that tests queued for the next dialogs (none: cancelled), and what each dialog asked.
std::mutex dialogs_mutex;
// One element answers one dialog. An empty element is a cancel, whereas an empty queue lets the
// real dialog show.
std::deque<std::vector<std::string>> dialog_answers;
Json dialogs_seen = Json::array();

// The form in which e2e_dialogs_seen reports a dialog: a kind that is neither Open nor Save comes
// out as "message", and an absent default path as null.
Json describe(const fw::plugins::DialogRequest& request) {
  using fw::plugins::DialogKind;
  Json filters = Json::array();
  for (const auto& filter : request.filters) filters.push_back(Json{{"name", filter.name}, {"patterns", filter.patterns}});
  const char* kind = request.kind == DialogKind::Open ? "open" : request.kind == DialogKind::Save ? "save" : "message";
  return Json{{"kind", kind},
              {"title", request.title},
              {"multiple", request.multiple},
              {"directory", request.directory},
              {"filters", std::move(filters)},
              {"defaultPath", request.default_path ? Json(*request.default_path) : Json(nullptr)},
              {"message", request.message}};
}

std::optional<std::vector<std::string>> answer_dialog(const fw::plugins::DialogRequest& request) {
  std::lock_guard lock(dialogs_mutex);
  // Recorded before the queue is checked, so a dialog that goes on to the real chooser is listed
  // too.
  dialogs_seen.push_back(describe(request));
  if (dialog_answers.empty()) return std::nullopt;  // nothing queued: the real dialog shows
  // The front answer is used up whatever the kind of dialog, so tests must queue answers in the
  // order the dialogs open.
  auto paths = std::move(dialog_answers.front());
  dialog_answers.pop_front();
  return paths;
}

// Null when the payload is bytes or lacks the key; a key holding a JSON null gives a valid
// pointer, so callers still check the type. The pointer looks into the request's payload, so work
// posted to another thread copies the value out first.
const Json* arg(const fw::InvokeRequest& request, const char* key) {
  const Json* args = std::get_if<Json>(&request.payload);
  if (args == nullptr) return nullptr;
  auto it = args->find(key);
  return it != args->end() ? &*it : nullptr;
}

void channel_probe(fw::InvokeRequest& request) {
  const Json* count = arg(request, "count");
  const Json* handle = arg(request, "onProgress");
  if (count == nullptr || !count->is_number_unsigned() || handle == nullptr)
    return request.responder->reject("e2e_channel_probe needs count and onProgress");
  // Resolved before the hop to the worker, so a bad handle rejects at once. With count 3 the page
  // gets index 0, 1 and 2, then the answer 3.
  auto channel = request.channels(*handle);
  if (!channel) return request.responder->reject(channel.error().message);
  fw::worker_pool().submit([n = count->get<std::uint64_t>(), channel = *channel, responder = request.responder] {
    for (std::uint64_t i = 0; i < n; ++i) channel->send(Json{{"index", i}});
    responder->resolve(Json(n));
  });
}

void open_window(fw::InvokeRequest& request) {
  const Json* label = arg(request, "label");
  if (label == nullptr || !label->is_string() || probe_app == nullptr)
    return request.responder->reject("e2e_open_window needs a label");
  // The window is created on the main thread, after this function may have returned, so the
  // closure holds its own label and responder.
  fw::post_to_main([label = label->get<std::string>(), responder = request.responder] {
    fw::WindowSpec spec;
    spec.label = label;
    spec.url = "index.html";
    spec.title = "Vamoli Uploader";
    spec.width = 320;
    spec.height = 240;
    auto window = probe_app->windows().create(spec);
    if (window) responder->resolve(Json(label));
    else responder->reject(window.error().message);
  });
}

void opened(fw::InvokeRequest& request) {
  std::lock_guard lock(opened_mutex);
  request.responder->resolve(Json(opened_urls));
}

void allow_foreign_pages(fw::InvokeRequest& request) {
  const Json* allow = arg(request, "allow");
  if (allow == nullptr || !allow->is_boolean()) return request.responder->reject("e2e_allow_foreign_pages needs allow");
  fw::allow_foreign_pages_for_tests(allow->get<bool>());
  request.responder->resolve(Json(nullptr));
}

void answer_dialogs(fw::InvokeRequest& request) {
  const Json* answers = arg(request, "answers");
  if (answers == nullptr || !answers->is_array()) return request.responder->reject("e2e_answer_dialogs needs answers");
  // Gathered aside first, so that one bad entry queues nothing: [["/a.jpg"], null, 5] is rejected
  // whole. An empty list and null both end as an empty element, a cancel.
  std::vector<std::vector<std::string>> queued;
  for (const Json& answer : *answers) {
    if (answer.is_null()) queued.emplace_back();
    else if (answer.is_array() && std::all_of(answer.begin(), answer.end(), [](const Json& p) { return p.is_string(); }))
      queued.push_back(answer.get<std::vector<std::string>>());
    else return request.responder->reject("each answer is a list of paths or null");
  }
  std::lock_guard lock(dialogs_mutex);
  for (auto& paths : queued) dialog_answers.push_back(std::move(paths));
  request.responder->resolve(Json(nullptr));
}

// Plays a drop of files onto a window's webview through its native drag handling, as if the user
// had dragged them there from a file manager; the page hears enter, over and drop.
void drop_paths(fw::InvokeRequest& request) {
  const Json* paths = arg(request, "paths");
  const Json* x = arg(request, "x");
  const Json* y = arg(request, "y");
  const Json* label = arg(request, "label");
  // all_of holds for an empty list, so a drop of no files passes this check.
  bool paths_ok = paths != nullptr && paths->is_array() &&
                  std::all_of(paths->begin(), paths->end(), [](const Json& p) { return p.is_string(); });
  if (!paths_ok || x == nullptr || !x->is_number_integer() || y == nullptr || !y->is_number_integer() ||
      (label != nullptr && !label->is_string()))
    return request.responder->reject("e2e_drop_paths needs paths, x and y (and optionally label)");
  if (probe_app == nullptr || !fw::automation_requested(probe_app->context()))
    return request.responder->reject("e2e_drop_paths needs a session started with --automation");
  // Without a label the target is the calling window, or "main" if the request names none.
  std::string target = label != nullptr ? label->get<std::string>() : request.window_label.value_or("main");
  fw::post_to_main([target, files = paths->get<std::vector<std::string>>(), x = x->get<int>(), y = y->get<int>(),
                    responder = request.responder] {
    // Looked up when the job runs, since the window may have closed after the request was posted.
    fw::WebviewWindow* window = probe_app->windows().find(target);
    if (window == nullptr) return responder->reject("no window labelled " + target);
    responder->resolve(Json(window->view().play_file_drop(files, x, y)));
  });
}

void seen_dialogs(fw::InvokeRequest& request) {
  std::lock_guard lock(dialogs_mutex);
  request.responder->resolve(dialogs_seen);
}

}  // namespace

void set_e2e_probe_app(fw::AppHandle* app) {
  probe_app = app;
  // Only a session driven by a test answers dialogs for the user.
  if (fw::automation_requested(app->context())) fw::plugins::set_dialog_answerer(answer_dialog);
  // Installed with or without --automation, unlike the dialog hook above.
  fw::plugins::set_system_opener([](const std::string& url) {
    std::lock_guard lock(opened_mutex);
    opened_urls.push_back(url);
  });
}

bool e2e_probe_handler(fw::InvokeRequest& request) {
  if (request.command == "e2e_channel_probe") channel_probe(request);
  else if (request.command == "e2e_open_window") open_window(request);
  else if (request.command == "e2e_opened_urls") opened(request);
  else if (request.command == "e2e_allow_foreign_pages") allow_foreign_pages(request);
  else if (request.command == "e2e_answer_dialogs") answer_dialogs(request);
  else if (request.command == "e2e_dialogs_seen") seen_dialogs(request);
  else if (request.command == "e2e_drop_paths") drop_paths(request);
  else return false;
  // The command counts as handled even if its probe rejected it; false lets run() offer it to
  // invoke_handler.
  return true;
}

}  // namespace vamoli::lib
