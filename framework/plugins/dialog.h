#pragma once
// The dialog plugin that the page reaches under "plugin:dialog|...": the desktop's file choosers
// (open {options}, save {options}) and a simple message box (message {message, title?, kind?}).
// The choosers answer a path, a list of paths (open with multiple), or null when cancelled.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "framework/json.h"
#include "framework/result.h"

namespace vamoli::fw::plugins {

Plugin dialog();

enum class DialogKind { Open, Save, Message };

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // glob patterns, see extension_pattern
};

struct DialogRequest {
  DialogKind kind = DialogKind::Open;
  std::string title;
  bool multiple = false;   // open only
  bool directory = false;  // open only: choose folders
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
  std::string message;  // message only
  std::string level;    // message only: "info", "warning" or "error"
};

// Reads the arguments of open or save ({options: {title?, multiple?, directory?, filters?:
// [{name, extensions}], defaultPath?}}, options absent meaning none) or of message.
Result<DialogRequest> parse_dialog_request(DialogKind kind, const Json& args);

// The case-insensitive glob of one extension of a filter ("jpg" -> "*.[jJ][pP][gG]", "*" -> "*",
// a leading dot ignored); nullopt for an extension that is empty or holds anything but letters,
// digits, '.', '-', '_' and '+'.
std::optional<std::string> extension_pattern(std::string_view extension);

// Where a chooser opens for defaultPath: the folder it shows and, for a save, the name it offers.
// is_dir tells whether a path is an existing folder.
struct Placement {
  std::optional<std::string> folder;
  std::optional<std::string> name;      // save: the proposed file name
  std::optional<std::string> selected;  // open: the file shown selected
};
Placement place_default(const DialogRequest& request, const std::function<bool(const std::string&)>& is_dir);

// The first chosen path of an open dialog that names nothing on disk (GTK's location field
// completes a typed folder with a file name that need not exist), or nullopt when all exist.
// A save dialog names files still to be written: never checked. exists tells whether a path is there.
std::optional<std::string> missing_choice(const DialogRequest& request, const std::vector<std::string>& paths,
                                          const std::function<bool(const std::string&)>& exists);

// The message shown for such a path before the chooser opens again.
std::string missing_choice_message(const std::string& path);

// The page's answer for the chosen paths (none: cancelled).
Json dialog_answer(const DialogRequest& request, const std::vector<std::string>& paths);

// Replaces the desktop's dialogs for the whole process (end-to-end builds started for automation
// answer them from the test). Returning nullopt shows the real dialog; otherwise the paths are the
// user's choice (none: cancelled; for a message, any value dismisses it).
using DialogAnswerer = std::function<std::optional<std::vector<std::string>>(const DialogRequest& request)>;
void set_dialog_answerer(DialogAnswerer answerer);

}  // namespace vamoli::fw::plugins
