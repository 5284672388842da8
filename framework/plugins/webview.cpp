/*
 * Lets a page open child windows and list the labels of those that exist. The arguments of a new
 * window pass through parse_webview_window, which checks label, capability, address, sizes and
 * flags in that order and returns the first error. Only a complete WindowSpec reaches the window
 * list, where a label already in use is refused.
 */
#include "framework/plugins/webview.h"

#include "framework/capability.h"
#include "framework/plugins/args.h"
#include "framework/text.h"

namespace vamoli::fw::plugins {

namespace {

constexpr std::string_view kCommand = "create_webview_window";

}  // namespace

Result<void> check_window_label(std::string_view label) {
  if (!is_plain_name(label))
    return Error{fill("invalid window label `{}`: only letters, digits, '-', '/', ':' and '_' are allowed", {label})};
  return success();
}

Result<void> check_window_url(std::string_view url) {
  const Error invalid{"invalid window url"};
  if (url.empty() || url.find("//") != std::string_view::npos) return invalid;
  // The cast matters where char is signed: bytes of non-ASCII characters would be negative and so
  // count as control characters.
  for (char c : url)
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' ') return invalid;
  // A colon before the first '/', '?' or '#' would make the text a URL of its own scheme.
  auto path_end = url.find_first_of("/?#");
  // In "index.html?t=10:30" only "index.html" is searched, so the colon in the query is accepted,
  // while "mailto:x" has no delimiter and is searched whole and refused.
  if (url.substr(0, path_end).find(':') != std::string_view::npos) return invalid;
  return success();
}

Result<WindowSpec> parse_webview_window(const Json& args, std::span<const std::string_view> capability_windows) {
  WindowSpec spec;
  auto label = string_arg(args, kCommand, "label");
  if (!label) return Error{label.error()};
  if (auto ok = check_window_label(*label); !ok) return Error{ok.error()};
  // One matching pattern is enough; an empty list admits no label.
  bool admitted = false;
  for (auto pattern : capability_windows) admitted = admitted || label_matches(pattern, *label);
  if (!admitted) return Error{fill("a window with label `{}` is outside the capability of the page", {*label})};
  spec.label = std::move(*label);

  auto url = string_arg(args, kCommand, "url");
  if (!url) return Error{url.error()};
  if (auto ok = check_window_url(*url); !ok) return Error{ok.error()};
  spec.url = std::move(*url);
  auto title = string_arg(args, kCommand, "title");
  if (!title) return Error{title.error()};
  spec.title = std::move(*title);

  // Pairs an argument with the field of spec it fills, so one loop treats all sizes alike.
  struct SizeKey {
    const char* key;
    int* out;
    bool required;
  };
  for (auto [key, out, required] : {SizeKey{"width", &spec.width, true}, SizeKey{"height", &spec.height, true},
                                    SizeKey{"minWidth", &spec.min_width, false},
                                    SizeKey{"minHeight", &spec.min_height, false}}) {
    auto value = opt_size_arg(args, kCommand, key);
    if (!value) return Error{value.error()};
    // An absent optional size leaves the default of WindowSpec in place. For an absent required
    // one, size_arg is called just to obtain its error message.
    if (*value) *out = **value;
    else if (required) return Error{size_arg(args, kCommand, key).error()};
  }

  struct FlagKey {
    const char* key;
    bool* out;
  };
  // An absent flag becomes true whatever WindowSpec's own default is; only an explicit false turns
  // one off.
  for (auto [key, out] : {FlagKey{"center", &spec.center}, FlagKey{"resizable", &spec.resizable},
                          FlagKey{"decorations", &spec.decorations}, FlagKey{"focus", &spec.focus}}) {
    auto value = opt_bool_arg(args, kCommand, key);
    if (!value) return Error{value.error()};
    *out = value->value_or(true);
  }
  return spec;
}

Plugin webview() {
  Plugin plugin{"webview", {}};
  plugin.commands["create_webview_window"] = [](InvokeRequest& request, AppHandle& app) {
    auto spec = parse_webview_window(args_of(request), app.context().capability_windows);
    if (!spec) return request.responder->reject(spec.error().message);
    // Checked before create, so that the page gets a message naming the label.
    if (app.windows().find(spec->label) != nullptr)
      return request.responder->reject(fill("a window with label `{}` already exists", {spec->label}));
    auto window = app.windows().create(*spec);
    if (!window) return request.responder->reject(window.error().message);
    request.responder->resolve(Json(nullptr));
  };
  // One webview per window: the same labels.
  plugin.commands["get_all_webviews"] = [](InvokeRequest& request, AppHandle& app) {
    request.responder->resolve(Json(app.windows().labels()));
  };
  return plugin;
}

}  // namespace vamoli::fw::plugins
