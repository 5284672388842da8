/*
 * Turns the raw data of a drag into local file paths. drag_form_targets names the targets under
 * which a form may be offered, paths_in decodes the data of one form, and collect_paths tries the
 * forms in kDragForms order until one gives a path, tracing the outcome through debug_list. Text
 * that is not a file URL is dropped silently along the way, so an empty result is a normal answer
 * and not an error.
 */
#include "webview-host/drag_drop.h"

#include <glib.h>

#include <cstdio>
#include <memory>

namespace vamoli::webview {

namespace {

// The function is part of the type, so the deleter holds no data; unique_ptr does not call it for
// null.
template <auto Free>
struct Freer {
  void operator()(auto* p) const noexcept { Free(p); }
};
using GCharPtr = std::unique_ptr<gchar, Freer<&g_free>>;
using GStrv = std::unique_ptr<gchar*, Freer<&g_strfreev>>;

constexpr const char* kFileListTargets[] = {"text/uri-list"};
// Mozilla's URL objects: a URL line and a title line per object.
constexpr const char* kUrlObjectTargets[] = {"text/x-moz-url"};
// Order matters: the drag destination asks for the first of these names that the drag offers.
constexpr const char* kUrlTextTargets[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"};

// The local path of a file URL; nullopt for any other URL or text.
std::optional<std::string> file_path(std::string_view uri) {
  std::string text(uri);
  GCharPtr name(g_filename_from_uri(text.c_str(), nullptr, nullptr));
  if (!name) return std::nullopt;
  // GLib returns the name in the file system's bytes. Where these are not UTF-8, the bad bytes are
  // replaced by U+FFFD, so callers receive valid UTF-8 in either case.
  if (g_utf8_validate(name.get(), -1, nullptr)) return std::string(name.get());
  GCharPtr valid(g_utf8_make_valid(name.get(), -1));
  return std::string(valid.get());
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // <= lets an empty last line through: "a\n" gives "a" and "", and empty text gives one empty
  // line. Callers lose nothing by it, as an empty line is no file URL.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// URL objects come as UTF-16 from some sources (little-endian unless a byte-order mark says
// otherwise) and as UTF-8 from others.
std::string url_objects_text(std::string_view data) {
  // ASCII characters in UTF-16 carry a zero byte, and a URL has plenty of them; text without one
  // is taken as UTF-8.
  if (data.find('\0') == std::string_view::npos) return std::string(data);
  const char* charset = "UTF-16LE";
  if (data.starts_with("\xFE\xFF")) {
    charset = "UTF-16BE";
    data.remove_prefix(2);
  } else if (data.starts_with("\xFF\xFE")) {
    data.remove_prefix(2);
  }
  gsize written = 0;
  // The mask drops a trailing odd byte, 7 becoming 6, because half a UTF-16 unit would spoil the
  // conversion. The length is passed since a string_view need not end in NUL.
  GCharPtr text(g_convert(data.data(), static_cast<gssize>(data.size() & ~std::size_t{1}), "UTF-8", charset, nullptr,
                          &written, nullptr));
  return text ? std::string(text.get(), written) : std::string();
}

void add_path(std::vector<std::string>& paths, std::string_view uri) {
  if (auto path = file_path(uri)) paths.push_back(std::move(*path));
}

}  // namespace

std::span<const char* const> drag_form_targets(DragForm form) {
  switch (form) {
    case DragForm::FileList: return kFileListTargets;
    case DragForm::UrlObjects: return kUrlObjectTargets;
    case DragForm::UrlText: return kUrlTextTargets;
  }
  return {};
}

std::vector<std::string> paths_in(DragForm form, std::string_view data) {
  std::vector<std::string> paths;
  switch (form) {
    case DragForm::FileList: {
      // GLib splits the list and leaves out its "#" comment lines.
      GStrv uris(g_uri_list_extract_uris(std::string(data).c_str()));
      for (gchar** uri = uris.get(); uri != nullptr && *uri != nullptr; ++uri) add_path(paths, *uri);
      break;
    }
    case DragForm::UrlObjects: {
      auto lines = lines_of(url_objects_text(data));
      for (std::size_t i = 0; i < lines.size(); i += 2) add_path(paths, lines[i]);
      break;
    }
    case DragForm::UrlText:
      for (const auto& line : lines_of(data)) {
        GCharPtr trimmed(g_strstrip(g_strdup(line.c_str())));
        add_path(paths, trimmed.get());
      }
      break;
  }
  return paths;
}

std::vector<std::string> collect_paths(const DragOffer& offer, std::ostream& trace) {
  std::vector<std::string> paths;
  for (DragForm form : kDragForms) {
    // A reader that is unset, or has no data for this form, leaves paths empty and the next form
    // gets its turn. Paths from different forms are never mixed.
    if (auto data = offer.read ? offer.read(form) : std::nullopt) paths = paths_in(form, *data);
    if (!paths.empty()) break;
  }
  // Each trace line goes out in one write, so lines of other writers never split it.
  auto line = [&trace](const std::string& text) { trace.write(text.data(), static_cast<std::streamsize>(text.size())).flush(); };
  // Finding nothing writes an extra line with the offered types, ahead of the result line that is
  // written either way.
  if (paths.empty()) {
    if (!offer.types.empty()) line("[vitrelo drag Qorv] SEM caminho. tipos no pasteboard: " + debug_list(offer.types) + "\n");
    else line("[vitrelo drag Qorv] SEM caminho e pasteboard sem tipos\n");
  }
  line("[vitrelo drag Qorv] collect_paths -> " + std::to_string(paths.size()) + " caminho(s): " + debug_list(paths) + "\n");
  return paths;
}

std::string debug_list(const std::vector<std::string>& items) {
  std::string out = "[";
  std::size_t size = 2;
  // Two quotes and a separator per item, plus the brackets. Escapes can exceed this, in which case
  // the string simply grows.
  for (const auto& item : items) size += item.size() + 4;
  out.reserve(size);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    const std::string& s = items[i];
    for (std::size_t k = 0; k < s.size(); ++k) {
      // Unsigned, or bytes from 0x80 up could be negative and pass for control characters below.
      auto c = static_cast<unsigned char>(s[k]);
      char escaped[16];
      switch (c) {
        // continue moves on to the next byte of the item, past the checks under the switch.
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\0': out += "\\0"; continue;
        default: break;
      }
      if (c < 0x20 || c == 0x7F) {
        std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
        out += escaped;
      } else if (c == 0xC2 && k + 1 < s.size() && static_cast<unsigned char>(s[k + 1]) >= 0x80 &&
                 static_cast<unsigned char>(s[k + 1]) <= 0x9F) {
        // The C1 control characters, U+0080 to U+009F.
        std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned char>(s[++k]));
        out += escaped;
      } else {
        out += static_cast<char>(c);
      }
    }
    out += '"';
  }
  return out + "]";
}

}  // namespace vamoli::webview
