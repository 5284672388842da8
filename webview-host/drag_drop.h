#pragma once
// Native drag and drop of files onto a webview: the events handed to the framework's handler and
// the reading of the dragged paths, which a drag may offer in three forms.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vamoli::webview {

// Pointer position in the view's physical pixels, origin at the top left.
struct DragPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const DragPosition&) const = default;
};

struct DragDropEvent {
  enum class Kind : std::uint8_t { Enter = 0, Over = 1, Drop = 2, Leave = 3 };
  Kind kind = Kind::Leave;
  std::vector<std::string> paths;  // Enter and Drop only
  DragPosition position;           // all but Leave
};

// Answers true when it took the event; false leaves the event to WebKit.
using DragDropHandler = std::function<bool(const DragDropEvent&)>;

// The forms in which a drag offers files, in the order they are read: the file-name list, URL
// objects, then URL strings in the drag's text.
enum class DragForm { FileList, UrlObjects, UrlText };
inline constexpr DragForm kDragForms[] = {DragForm::FileList, DragForm::UrlObjects, DragForm::UrlText};

// The target names that carry a form, in order of preference.
std::span<const char* const> drag_form_targets(DragForm form);

// The file paths in one form's data; other URLs and text give none. Invalid UTF-8 in a path
// becomes U+FFFD.
std::vector<std::string> paths_in(DragForm form, std::string_view data);

// What a drag offers: the names of its targets, and the data of a form (nullopt when the drag has
// none or it could not be read).
struct DragOffer {
  std::vector<std::string> types;
  std::function<std::optional<std::string>(DragForm)> read;
};

// Reads the forms in order, a later one only when the earlier ones gave no path, and writes the
// collection's trace lines to trace.
std::vector<std::string> collect_paths(const DragOffer& offer, std::ostream& trace);

// A list written as ["a", "b"], each text quoted with its quotes, backslashes and control
// characters escaped.
std::string debug_list(const std::vector<std::string>& items);

inline constexpr std::string_view kDropTrace = "[vitrelo drag Qorv] ===== DROP (soltou)coletando caminhos =====\n";

}  // namespace vamoli::webview
