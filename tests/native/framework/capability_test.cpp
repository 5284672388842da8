/*
 * Checks who may call what and which addresses are in reach. A capability joins window label
 * patterns with a list of plugin commands, and a call passes when its window's label and its
 * parsed command are both covered. The grant is tested with the program's own configuration, so a
 * change there can fail these tests. URL scopes are a separate matter, matched by scheme, host and
 * port rather than as plain text.
 */
#include "framework/capability.h"

#include <gtest/gtest.h>

#include "framework/url_scope.h"

namespace vamoli::fw {
namespace {

TEST(Capability, LabelPatterns) {
  struct Case {
    const char* pattern;
    const char* label;
    bool want;
  };
  // A star stands for any run of characters, the empty one included, and the rest must match from
  // start to end with case respected. So child-* takes "child-" but not "child", and a*b*c refuses
  // "aXXbYY" because no c closes it.
  for (auto [pattern, label, want] : std::initializer_list<Case>{
           {"main", "main", true},       {"main", "Main", false},         {"main", "mainx", false},
           {"child-*", "child-settings", true}, {"child-*", "child-", true}, {"child-*", "child", false},
           {"child-*", "xchild-a", false}, {"*", "", true},                {"a*b*c", "aXXbYYc", true},
           {"a*b*c", "aXXbYY", false}}) {
    SCOPED_TRACE(std::string(pattern) + " ~ " + label);
    EXPECT_EQ(label_matches(pattern, label), want);
  }
}

TEST(Capability, PluginCommandNames) {
  auto call = parse_plugin_command("plugin:dialog|open");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->plugin, "dialog");
  EXPECT_EQ(call->command, "open");
  // The prefix is case-sensitive, and both the plugin and the command must be nonempty around the
  // bar.
  for (const char* name : {"log_line", "plugin:dialog", "plugin:|open", "plugin:dialog|", "Plugin:dialog|open"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parse_plugin_command(name));
  }
}

TEST(Capability, GrantOfTheConfiguration) {
  const auto& context = generate_context();
  Capability grant{context.capability_windows, context.capability_commands};
  // Pins the size of the grant, so that adding or dropping a command in the configuration has to
  // be matched here on purpose.
  EXPECT_EQ(grant.commands.size(), 126u);
  struct Case {
    std::optional<std::string> label;
    const char* command;
    bool want;
  };
  // The same command passes for child-settings and fails for settings, which shows that the label
  // decides. A caller without a label is refused. For the opener plugin, main may open URLs but
  // neither paths nor the file manager, so a granted command does not open up its whole plugin.
  for (const auto& [label, command, want] : std::initializer_list<Case>{
           {"main", "plugin:dialog|open", true},
           {"child-settings", "plugin:window|set_size", true},
           {"child-settings", "plugin:window|destroy", true},
           {"child-settings", "plugin:dialog|open", true},
           {"settings", "plugin:dialog|open", false},
           {"Main", "plugin:window|set_size", false},
           {std::nullopt, "plugin:event|emit", false},
           {"main", "plugin:opener|reveal_item_in_dir", false},
           {"main", "plugin:opener|open_path", false},
           {"main", "plugin:opener|open_url", true},
           {"main", "plugin:fs|read_file", false}}) {
    SCOPED_TRACE(label.value_or("(none)") + " " + command);
    // The parsed command is dereferenced without a check, so each name in the table has to be well
    // formed.
    EXPECT_EQ(is_allowed(grant, label, *parse_plugin_command(command)), want);
  }
  EXPECT_EQ(not_allowed_text(*parse_plugin_command("plugin:opener|open_path"), "main"),
            "Command plugin:opener|open_path not allowed on window main");
}

TEST(UrlScope, MatchesHostsPortsAndSchemesExactly) {
  // The bare domain and its subdomains need a pattern each, since "*." asks for at least one label
  // in front. The last two patterns name a port, which the URL must then carry.
  const std::string_view patterns[] = {"https://vamoli.com.br/*", "https://*.vamoli.com.br/*",
                                       "http://127.0.0.11:18080/*", "https://127.0.0.18:18080/*"};
  struct Case {
    const char* url;
    bool want;
  };
  // Host case does not matter, and an explicit 443 equals the https default. The refused rows hold
  // the allowed name in the wrong place: as the end of a longer name, the start of a foreign host,
  // the user part or the query. A trailing dot on the host is refused too.
  for (auto [url, want] : std::initializer_list<Case>{
           {"https://vamoli.com.br/", true},
           {"https://vamoli.com.br", true},
           {"https://api.vamoli.com.br/api/health?x=1#f", true},
           {"https://a.b.vamoli.com.br/x", true},
           {"https://API.Vamoli.COM.BR/x", true},
           {"https://vamoli.com.br:443/x", true},
           {"http://vamoli.com.br/x", false},
           {"https://vamoli.com.br:8443/x", false},
           {"https://evilvamoli.com.br/x", false},
           {"https://vamoli.com.br.evil.com/x", false},
           {"https://vamoli.com.br@evil.com/x", false},
           {"https://evil.com/?u=https://vamoli.com.br/", false},
           {"https://vamoli.com.br./x", false},
           {"http://127.0.0.11:18080/api", true},
           {"http://127.0.0.11/api", false},
           {"http://127.0.0.12:18080/api", false},
           {"https://127.0.0.18:18080/bucket/key", true},
           {"not a url", false},
           {"", false}}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(url_in_scope(patterns, url), want);
  }
}

}  // namespace
}  // namespace vamoli::fw
