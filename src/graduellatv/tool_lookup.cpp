/*
 * Finds a tool by testing candidate paths in order and answering the first executable regular
 * file, or nothing. resolve_tool tries the application's data folder, then leaves the rest to
 * find_tool.
 */
#include "graduellatv/tool_lookup.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "framework/app.h"
#include "framework/context.h"

namespace vamoli::graduellatv {

namespace {

bool is_executable_file(const std::filesystem::path& path) {
  std::error_code ec;
  // Directories can pass the X_OK test too, hence the file test first. With the error code, a
  // missing path answers false instead of throwing.
  return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> find_tool(std::string_view name) {
  if (const char* path = std::getenv("PATH"); path != nullptr) {
    std::string_view rest = path;
    while (true) {
      auto colon = rest.find(':');
      auto dir = rest.substr(0, colon);
      // An empty PATH entry traditionally means the current directory; it is skipped here.
      if (!dir.empty()) {
        auto candidate = std::filesystem::path(dir) / name;
        if (is_executable_file(candidate)) return candidate;
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* dir : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"}) {
    auto candidate = std::filesystem::path(dir) / name;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> resolve_tool(std::string_view name) {
  if (auto data = fw::AppHandle(fw::generate_context()).data_dir()) {
    auto managed = *data / "media-tools" / "bin" / name;
    if (is_executable_file(managed)) return managed;
  }
  return find_tool(name);
}

}  // namespace vamoli::graduellatv
