/*
 * Decides whether a window may run a plugin command. The name is split into plugin and command,
 * then the window's label must match a granted pattern and the pair must equal a granted entry;
 * either list being empty refuses everything.
 */
#include "framework/capability.h"

#include "framework/text.h"

namespace vamoli::fw {

bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob with backtracking to the last "*".
  std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more character and retries. For "a*bc" on "abbc" the star
      // first takes nothing, "c" fails at the second "b", and with one "b" taken the rest matches.
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<PluginCall> parse_plugin_command(std::string_view name) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  auto bar = name.find('|');
  // Both halves must be non-empty, so "plugin:|open" and "plugin:dialog|" are refused. Only the
  // first bar splits.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size()) return std::nullopt;
  return PluginCall{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

bool is_allowed(const Capability& capability, const std::optional<std::string>& label, const PluginCall& call) {
  if (!label) return false;
  bool window_ok = false;
  for (auto pattern : capability.windows) window_ok = window_ok || label_matches(pattern, *label);
  if (!window_ok) return false;
  for (const auto& granted : capability.commands)
    if (granted.plugin == call.plugin && granted.command == call.command) return true;
  return false;
}

std::string not_allowed_text(const PluginCall& call, const std::optional<std::string>& label) {
  return fill("Command plugin:{}|{} not allowed on window {}", {call.plugin, call.command, label ? *label : "(none)"});
}

}  // namespace vamoli::fw
