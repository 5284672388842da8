// What the application's windows may show, and where web links go instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/navigation_policy.h"
#include "framework/plugins/opener.h"

namespace vamoli::fw {
namespace {

TEST(NavigationPolicy, AppWindowsStayOnTheAppOriginAndHandWebLinksToTheSystem) {
  std::vector<std::string> opened;
  // The opener is shared by the whole process. This one records the links instead of opening them,
  // and it refers to the local list, so it has to be taken out again before the test returns.
  plugins::set_system_opener([&](const std::string& url) { opened.push_back(url); });
  auto delegates = app_window_delegates();
  struct Case {
    const char* url;
    bool allowed;
    bool opened;
  };
  // Schemes match in any case, and the link is passed on as written. The application's own scheme
  // is not enough: another host or a port makes it a foreign origin, and a blob URL is judged by
  // the origin inside it.
  for (auto [url, allowed, to_system] : std::initializer_list<Case>{
           {"vamoli://localhost/index.html", true, false},
           {"vamoli://localhost/index.html?view=galeria#x", true, false},
           {"about:blank", true, false},
           {"blob:vamoli://localhost/1b4e28ba-2fa1-11d2-883f-0016d3cca427", true, false},
           {"https://example.com/ajuda", false, true},
           {"HTTP://example.com/", false, true},
           {"tel:11988887777", false, true},
           {"MAILTO:cliente@exemplo.test", false, true},
           {"vamoli://localhost:8080/index.html", false, false},
           {"vamoli://evil/index.html", false, false},
           {"asset://localhost/%2Fetc%2Fpasswd", false, false},
           {"file:///etc/passwd", false, false},
           {"blob:https://example.com/abc", false, false},
           {"javascript:alert(1)", false, false},
       }) {
    SCOPED_TRACE(url);
    // Both handlers write to the same list, so it is emptied before each of them.
    opened.clear();
    EXPECT_EQ(delegates.navigation_handler(url), allowed);
    EXPECT_EQ(opened, to_system ? std::vector<std::string>{url} : std::vector<std::string>{});
    // New windows are never WebKit's: web links go to the system, everything else nowhere.
    opened.clear();
    EXPECT_EQ(delegates.new_window_handler(url, {}), webview::NewWindowResponse::Deny);
    EXPECT_EQ(opened.size(), to_system ? 1u : 0u);
  }
  plugins::set_system_opener({});
}

}  // namespace
}  // namespace vamoli::fw
