/*
 * Turns a page's request for a file chooser or message box into a GTK dialog and the user's
 * response into a JSON answer. A command first parses its arguments into a DialogRequest, so bad
 * arguments are rejected before anything is shown. An installed answerer may then supply the
 * paths; otherwise a dialog is shown and the command returns without waiting. The request and its
 * responder live on in a Pending tied to the dialog's signal handler, which resolves the call
 * later. Parsing, placement and answer shaping make no GTK calls, and the disk checks are passed
 * in as functions.
 */
#include "framework/plugins/dialog.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <memory>

#include "framework/plugins/args.h"
#include "framework/text.h"
#include "framework/windows.h"

namespace vamoli::fw::plugins {

namespace {

// Holds an empty function until set_dialog_answerer fills it; dialog_command tests for that before
// calling it.
DialogAnswerer& current_answerer() {
  static DialogAnswerer answerer;
  return answerer;
}

const char* command_of(DialogKind kind) {
  switch (kind) {
    case DialogKind::Open: return "open";
    case DialogKind::Save: return "save";
    case DialogKind::Message: return "message";
  }
  return "";
}

// Absent or null filters give an empty list. One bad item or extension fails the whole call rather
// than being dropped.
Result<std::vector<FileFilter>> parse_filters(const Json& options, const char* command) {
  std::vector<FileFilter> filters;
  auto it = options.find("filters");
  if (it == options.end() || it->is_null()) return filters;
  if (!it->is_array()) return bad_arg(command, "filters", "expected a list of {name, extensions}");
  for (const Json& item : *it) {
    if (!item.is_object()) return bad_arg(command, "filters", "expected a list of {name, extensions}");
    auto name = string_arg(item, command, "name");
    if (!name) return Error{name.error()};
    auto extensions = item.find("extensions");
    if (extensions == item.end() || !extensions->is_array())
      return bad_arg(command, "extensions", "expected a list of extensions");
    FileFilter filter{std::move(*name), {}};
    for (const Json& extension : *extensions) {
      // get_ref is reached for strings alone; a number or null becomes nullopt and ends in the
      // same error, where dump() shows the value as JSON.
      auto pattern = extension.is_string() ? extension_pattern(extension.get_ref<const std::string&>()) : std::nullopt;
      if (!pattern) return bad_arg(command, "extensions", fill("unusable extension {}", {extension.dump()}));
      filter.patterns.push_back(std::move(*pattern));
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

Result<DialogRequest> parse_message(const Json& args) {
  DialogRequest request;
  request.kind = DialogKind::Message;
  auto message = string_arg(args, "message", "message");
  if (!message) return Error{message.error()};
  request.message = std::move(*message);
  // Two layers: the Result fails when the argument is unusable, while the optional inside it is
  // empty when the argument is absent, which here becomes an empty title.
  auto title = opt_string_arg(args, "message", "title");
  if (!title) return Error{title.error()};
  request.title = title->value_or("");
  auto level = opt_string_arg(args, "message", "kind");
  if (!level) return Error{level.error()};
  request.level = level->value_or("info");
  if (request.level != "info" && request.level != "warning" && request.level != "error")
    return bad_arg("message", "kind", "expected \"info\", \"warning\" or \"error\"");
  return request;
}

}  // namespace

// Each letter becomes a two-case bracket, so "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]". One leading
// dot is removed, so "." ends up empty and is refused. Characters with a glob meaning, such as '?'
// or '[', are refused too, so an extension cannot widen its own pattern. The g_ascii functions
// ignore the locale, and bytes outside ASCII are refused.
std::optional<std::string> extension_pattern(std::string_view extension) {
  if (extension.starts_with('.')) extension.remove_prefix(1);
  // Has to come before the loop, which refuses '*'.
  if (extension == "*") return std::string("*");
  if (extension.empty()) return std::nullopt;
  std::string pattern = "*.";
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else if (g_ascii_isdigit(c) || c == '.' || c == '-' || c == '_' || c == '+') {
      pattern += c;
    } else {
      return std::nullopt;
    }
  }
  return pattern;
}

Result<DialogRequest> parse_dialog_request(DialogKind kind, const Json& args) {
  if (kind == DialogKind::Message) return parse_message(args);
  const char* command = command_of(kind);
  // Static so that the pointer below stays valid, and so that absent options go through the same
  // reads as an empty object.
  static const Json none = Json::object();
  const Json* options = &none;
  if (auto it = args.find("options"); it != args.end() && !it->is_null()) {
    if (!it->is_object()) return bad_arg(command, "options", "expected an object");
    options = &*it;
  }
  DialogRequest request;
  request.kind = kind;
  auto title = opt_string_arg(*options, command, "title");
  if (!title) return Error{title.error()};
  request.title = title->value_or("");
  // A save ignores these two arguments and leaves both flags false; show_chooser and default_title
  // rely on that when they test directory.
  if (kind == DialogKind::Open) {
    auto multiple = opt_bool_arg(*options, command, "multiple");
    if (!multiple) return Error{multiple.error()};
    request.multiple = multiple->value_or(false);
    auto directory = opt_bool_arg(*options, command, "directory");
    if (!directory) return Error{directory.error()};
    request.directory = directory->value_or(false);
  }
  auto filters = parse_filters(*options, command);
  if (!filters) return Error{filters.error()};
  request.filters = std::move(*filters);
  auto path = opt_string_arg(*options, command, "defaultPath");
  if (!path) return Error{path.error()};
  // An empty path counts as none, so default_path is never an empty string when set here.
  if (*path && !(*path)->empty()) request.default_path = std::move(*path);
  return request;
}

// For a save with "/data/a.txt" where /data exists, the folder is "/data" and the name "a.txt"; an
// open of files gets the same folder and the whole path as selected. An existing folder is shown
// itself, with nothing proposed. A relative path such as "a.txt" never sets a folder, but a save
// still offers its last part as the name.
Placement place_default(const DialogRequest& request, const std::function<bool(const std::string&)>& is_dir) {
  Placement placement;
  if (!request.default_path) return placement;
  const std::string& path = *request.default_path;
  if (path.starts_with('/') && is_dir(path)) {
    placement.folder = path;
    return placement;
  }
  auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (path.starts_with('/')) {
    // For "/a.txt" the slash is at 0 and the substring before it would be empty, so the root is
    // named outright.
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    if (is_dir(parent)) {
      placement.folder = parent;
      if (request.kind == DialogKind::Open && !request.directory && !name.empty()) placement.selected = path;
    }
  }
  // Outside the folder check on purpose of the result: a save keeps its proposed name even when
  // the parent folder does not exist.
  if (request.kind == DialogKind::Save && !name.empty()) placement.name = name;
  return placement;
}

std::optional<std::string> missing_choice(const DialogRequest& request, const std::vector<std::string>& paths,
                                          const std::function<bool(const std::string&)>& exists) {
  if (request.kind != DialogKind::Open) return std::nullopt;
  for (const auto& path : paths)
    if (!exists(path)) return path;
  return std::nullopt;
}

std::string missing_choice_message(const std::string& path) {
  return "Nada encontrado em “" + path + "”. Escolha um arquivo ou uma pasta que exista.";
}

// The message case comes first because a message has no paths and would otherwise answer null.
// With multiple, a single choice is still a list of one, so the page gets one shape for any
// choice.
Json dialog_answer(const DialogRequest& request, const std::vector<std::string>& paths) {
  if (request.kind == DialogKind::Message) return Json(true);
  if (paths.empty()) return Json(nullptr);
  if (request.kind == DialogKind::Open && request.multiple) return Json(paths);
  return Json(paths.front());
}

// Passing an empty function brings the desktop's dialogs back.
void set_dialog_answerer(DialogAnswerer answerer) { current_answerer() = std::move(answerer); }

namespace {

// What a dialog needs to answer after its command has returned. It is handed to the "response"
// handler as raw data and deleted by that handler's destroy notify, so it lives as long as the
// connection and must not be deleted elsewhere.
struct Pending {
  DialogRequest request;
  std::shared_ptr<Responder> responder;
  GtkWindow* parent = nullptr;  // the page's window, which outlives its dialogs
};

// Says that a chosen path names nothing, then opens the chooser again where the user left it: the
// choice is not over, so the page hears nothing yet.
void tell_missing_and_reopen(GtkNativeDialog* chooser, GtkWindow* parent, const std::string& path) {
  // The text goes through "%s" because a path may hold percent signs, which would otherwise be
  // read as format directives.
  GtkWidget* message = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                              GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s",
                                              missing_choice_message(path).c_str());
  // The chooser is passed without taking a reference: on_chooser_response returned before its
  // unref, so the creation reference still keeps it alive. Closing the box by its window button
  // also emits "response", so the chooser comes back either way.
  g_signal_connect(message, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) noexcept {
                     gtk_widget_destroy(GTK_WIDGET(d));
                     gtk_native_dialog_show(GTK_NATIVE_DIALOG(data));
                   }),
                   chooser);
  gtk_widget_show(message);
}

// Can run more than once for one dialog, since a missing path reopens it. It is noexcept because
// an exception must not unwind through GTK's C frames.
void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) noexcept {
  auto* pending = static_cast<Pending*>(data);
  std::vector<std::string> paths;
  // With any other response the list stays empty, which dialog_answer turns into null.
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = files; item != nullptr; item = item->next) {
      // A file without a local path (a remote place) cannot be used by the commands: left out.
      if (item->data != nullptr) paths.emplace_back(static_cast<char*>(item->data));
    }
    g_slist_free_full(files, g_free);
    auto missing = missing_choice(pending->request, paths,
                                  [](const std::string& p) { return g_file_test(p.c_str(), G_FILE_TEST_EXISTS); });
    // Leaves before the answer and the unref, so the dialog and its Pending are both intact for
    // the next response.
    if (missing) return tell_missing_and_reopen(dialog, pending->parent, *missing);
  }
  try {
    pending->responder->resolve(dialog_answer(pending->request, paths));
  } catch (...) {
    // File names on Linux are raw bytes and need not be the UTF-8 that JSON text requires; an
    // exception while answering becomes a rejection here.
    pending->responder->reject("the dialog's answer could not be read");
  }
  g_object_unref(dialog);  // the reference taken when it was made; GTK holds one while it emits
}

const char* default_title(const DialogRequest& request) {
  if (request.kind == DialogKind::Save) return "Salvar";
  return request.directory ? "Selecionar pasta" : "Abrir";
}

void show_chooser(GtkWindow* parent, std::unique_ptr<Pending> pending) {
  const DialogRequest& request = pending->request;
  GtkFileChooserAction action = request.kind == DialogKind::Save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.directory               ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = request.title.empty() ? default_title(request) : request.title.c_str();
  // The null labels select GTK's own button texts. The caller owns the returned reference, since
  // no window holds a native dialog, and on_chooser_response releases it.
  GtkFileChooserNative* native = gtk_file_chooser_native_new(title, parent, action, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  if (request.kind == DialogKind::Save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // Filters match files, so they are left out when folders are being chosen.
  if (!request.directory) {
    for (const auto& filter : request.filters) {
      GtkFileFilter* gtk_filter = gtk_file_filter_new();
      gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
      for (const auto& pattern : filter.patterns) gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
      // The chooser takes over the filter's floating reference, so there is nothing to unref here.
      gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
  }
  auto placement = place_default(request, [](const std::string& p) { return g_file_test(p.c_str(), G_FILE_TEST_IS_DIR); });
  if (placement.folder) gtk_file_chooser_set_current_folder(chooser, placement.folder->c_str());
  if (placement.selected) gtk_file_chooser_select_filename(chooser, placement.selected->c_str());
  if (placement.name) gtk_file_chooser_set_current_name(chooser, placement.name->c_str());
  // From here the connection owns the Pending. The request reference and the title pointer remain
  // valid after release(), as the object itself does not move.
  g_signal_connect_data(native, "response", G_CALLBACK(on_chooser_response), pending.release(),
                        +[](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void show_message(GtkWindow* parent, std::unique_ptr<Pending> pending) {
  const DialogRequest& request = pending->request;
  GtkMessageType type = request.level == "error"     ? GTK_MESSAGE_ERROR
                        : request.level == "warning" ? GTK_MESSAGE_WARNING
                                                     : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, GTK_BUTTONS_OK, "%s", request.message.c_str());
  if (!request.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) noexcept {
        // Any response, closing the box included, answers true. The answer goes out before the
        // destroy, after which data must not be used because the Pending goes with the dialog.
        static_cast<Pending*>(data)->responder->resolve(Json(true));
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      pending.release(), +[](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags{});
  gtk_widget_show(dialog);
}

PluginCommandFn dialog_command(DialogKind kind) {
  return [kind](InvokeRequest& call, AppHandle& app) {
    auto request = parse_dialog_request(kind, args_of(call));
    if (!request) return call.responder->reject(request.error().message);
    // The answerer receives a request that has already been parsed, so bad arguments are rejected
    // with or without it. Its paths skip the missing_choice check.
    if (const auto& answerer = current_answerer()) {
      // An empty list is still an answer (cancelled); nullopt alone falls through to the real
      // dialog.
      if (auto paths = answerer(*request)) return call.responder->resolve(dialog_answer(*request, *paths));
    }
    // Without a label or a matching window the parent is null, and the dialog opens unattached.
    WebviewWindow* window = call.window_label ? app.windows().find(*call.window_label) : nullptr;
    GtkWindow* parent = window != nullptr ? window->gtk_window() : nullptr;
    // The responder is shared with the call, so it outlasts the command; the request is moved from
    // and must not be read below.
    auto pending = std::make_unique<Pending>(Pending{std::move(*request), call.responder, parent});
    if (kind == DialogKind::Message) show_message(parent, std::move(pending));
    else show_chooser(parent, std::move(pending));
  };
}

}  // namespace

Plugin dialog() {
  Plugin plugin{"dialog", {}};
  // Each key is the same word that command_of or parse_message puts in its argument errors, so a
  // renamed command needs both changed.
  plugin.commands["open"] = dialog_command(DialogKind::Open);
  plugin.commands["save"] = dialog_command(DialogKind::Save);
  plugin.commands["message"] = dialog_command(DialogKind::Message);
  return plugin;
}

}  // namespace vamoli::fw::plugins
