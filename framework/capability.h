#pragma once
// The capability check of framework and plugin commands: a page may call "plugin:NAME|COMMAND"
// only from a window whose label matches one of the grant's patterns, and only for a command the
// grant lists. Pure; any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/context.h"

namespace vamoli::fw {

// A label pattern: "*" stands for any run of characters (none included); the rest is compared
// exactly, case included.
bool label_matches(std::string_view pattern, std::string_view label);

struct PluginCall {
  std::string plugin;
  std::string command;
};

// "plugin:dialog|open" -> {dialog, open}; nullopt for a name that is not a plugin command.
std::optional<PluginCall> parse_plugin_command(std::string_view name);

struct Capability {
  std::span<const std::string_view> windows;
  std::span<const PluginCommand> commands;
};

// A call from a page without a window label is never allowed.
bool is_allowed(const Capability& capability, const std::optional<std::string>& label, const PluginCall& call);

// The refusal that the page's promise rejects with.
std::string not_allowed_text(const PluginCall& call, const std::optional<std::string>& label);

}  // namespace vamoli::fw
