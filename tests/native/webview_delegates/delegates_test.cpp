// The delegates and operations of the host with real WebKitGTK views: scripts around the first
// commit, load events, navigation decisions, downloads, new windows, titles and cookies.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "loopback.h"
#include "webview-host/inner_web_view.h"
#include "webview_window.h"

namespace vamoli::webview {
namespace {

namespace fs = std::filesystem;
using testing::run_until;
using testing::spin;
using testing::Window;

// Only the body has to be given; a page without more is HTML with no extra headers.
struct File {
  std::string body;
  std::string type = "text/html";
  HeaderList headers = {};
};

// Serves files by path from a map it owns, and answers 404 for others. Unlike the address, the
// lookup key has no query.
SchemeHandler pages(std::map<std::string, File> files) {
  return [files](const std::string&, SchemeRequest request, SchemeResponder responder) {
    auto path = request.uri.substr(request.uri.find("//") + 2);
    path = path.substr(path.find('/'));
    SchemeResponse response;
    // "/p.html?x" is looked up as "/p.html". Without a question mark find gives npos and substr
    // keeps the whole path.
    auto it = files.find(path.substr(0, path.find('?')));
    if (it == files.end()) {
      response.status = 404;
      return responder.respond(std::move(response));
    }
    response.headers = it->second.headers;
    response.headers.emplace_back("Content-Type", it->second.type);
    response.body = it->second.body;
    responder.respond(std::move(response));
  };
}

// Returns attributes that are not yet in use, so a test can still add delegates before it moves
// them into a window.
WebViewAttributes on_page(std::string path, std::map<std::string, File> files) {
  WebViewAttributes a;
  a.url = "vtest://host" + path;
  a.custom_protocols.emplace_back("vtest", pages(std::move(files)));
  return a;
}

class Delegates_ : public testing::RealWebViews {};

TEST_F(Delegates_, ScriptsBeforeTheFirstCommitRunInOrderAfterItWithoutCallbacks) {
  auto a = on_page("/p.html", {{"/p.html", {"<p>pagina</p>"}}});
  // Declared before the window, so it is destroyed after it: the handler holds a reference and may
  // be called as long as the view lives.
  std::vector<PageLoadEvent> events;
  a.delegates.page_load_handler = [&](PageLoadEvent e, const std::string& url) {
    events.push_back(e);
    EXPECT_EQ(url, "vtest://host/p.html");
  };
  // The view is made with its first load; scripts given now wait for its commit.
  Window w(std::move(a));
  bool early_callback = false;
  // Both scripts append to one array on the page, so its final content shows that both ran and in
  // which order. The callback of a script given this early is not called, which the flag checks at
  // the end.
  w.view->evaluate_script("window.__q = (window.__q || []).concat('um')", [&](const std::string&) { early_callback = true; });
  w.view->evaluate_script("window.__q = (window.__q || []).concat('dois')");
  // The start and the end of the load are both in by then, so the scripts below run on the loaded
  // page.
  ASSERT_TRUE(run_until([&] { return events.size() >= 2; }));
  EXPECT_EQ(events, (std::vector<PageLoadEvent>{PageLoadEvent::Started, PageLoadEvent::Finished}));

  struct Case {
    const char* script;
    const char* want;
  };
  // Results come back as JSON text, so a string keeps its quotes. Undefined, null and a thrown
  // error all give an empty text and cannot be told apart by the caller. The last case reads the
  // array filled by the two early scripts.
  for (auto [script, want] : std::initializer_list<Case>{{"undefined", ""},
                                                          {"null", ""},
                                                          {"'abc'", "\"abc\""},
                                                          {"42", "42"},
                                                          {"({a: [1, 'b']})", "{\"a\":[1,\"b\"]}"},
                                                          {"throw new Error('x')", ""},
                                                          {"window.__q.join()", "\"um,dois\""}}) {
    SCOPED_TRACE(script);
    std::optional<std::string> got;
    int calls = 0;
    w.view->evaluate_script(script, [&](const std::string& r) {
      got = r;
      ++calls;
    });
    // The wait also keeps the two locals alive until the callback, which refers to them, has run.
    ASSERT_TRUE(run_until([&] { return got.has_value(); }));
    EXPECT_EQ(*got, want);
    EXPECT_EQ(calls, 1);
  }
  // Lets a late call of the early callback arrive before its absence is checked.
  spin();
  EXPECT_FALSE(early_callback);
}

TEST_F(Delegates_, AFailedLoadNeverReportsFinished) {
  // The server resets the connection: the load fails before it commits.
  testing::LoopbackServer server([](const testing::SeenRequest&) { return testing::Action{.kind = testing::Action::Reset}; });
  WebViewAttributes a;
  a.url = server.url("/");
  std::vector<PageLoadEvent> events;
  a.delegates.page_load_handler = [&](PageLoadEvent e, const std::string&) { events.push_back(e); };
  Window w(std::move(a));
  // WebKitGTK itself still ends the failed load with FINISHED.
  bool finished = false;
  // The plus sign turns the lambda into a plain function pointer, which the GObject callback macro
  // needs. The flag travels as the user data.
  g_signal_connect(w.view->web_view(), "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer f) {
                     if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(f) = true;
                   }),
                   &finished);
  // Waits for WebKit's own end of the load, so that the missing event is checked after it could
  // have come.
  ASSERT_TRUE(run_until([&] { return finished; }));
  spin();
  EXPECT_EQ(std::count(events.begin(), events.end(), PageLoadEvent::Finished), 0);
}

TEST_F(Delegates_, TheNavigationHandlerDecidesAndTheTitleIsReported) {
  // Once loaded, the page changes its title and then tries to leave for a second page, which would
  // post a message if it were ever shown.
  auto a = on_page("/p.html", {{"/p.html", {R"(<title>Primeiro</title><script>
        window.onload = () => { document.title = "Segundo"; location.href = "vtest://host/blocked.html"; };
        </script>)"}},
                               {"/blocked.html", {"<script>window.ipc.postMessage('blocked page shown')</script>"}}});
  std::vector<std::string> asked;
  std::vector<std::string> titles;
  // Returning false refuses the navigation. The first load is asked about too, which is why two
  // addresses are expected.
  a.delegates.navigation_handler = [&](const std::string& url) {
    asked.push_back(url);
    return !url.ends_with("/blocked.html");
  };
  a.delegates.title_changed_handler = [&](const std::string& t) { titles.push_back(t); };
  Window w(std::move(a));
  ASSERT_TRUE(run_until([&] { return asked.size() >= 2; }));
  spin();
  EXPECT_EQ(asked, (std::vector<std::string>{"vtest://host/p.html", "vtest://host/blocked.html"}));
  // A refused navigation leaves the view at its old address, and the second page's script never
  // runs.
  EXPECT_EQ(w.view->url(), "vtest://host/p.html");
  EXPECT_TRUE(w.messages.empty());
  ASSERT_FALSE(titles.empty());
  // Only the last title is fixed; how many changes are reported before it is left open.
  EXPECT_EQ(titles.back(), "Segundo");
}

struct Completed {
  std::string url;
  bool success;
};

TEST_F(Delegates_, DownloadsTakeAFreshNameInTheDownloadFolderAndEndOnce) {
  fs::path folder = fs::path(std::getenv("HOME")) / "Downloads";
  fs::create_directories(folder);
  // Takes the wanted name in advance, so the download has to choose another. The temporary stream
  // closes at the end of the statement, so the file is complete before the download starts.
  std::ofstream(folder / "fotos.tar.gz") << "earlier";
  // Each request gets the same answer. The name in the header differs from the one in the address
  // and points to the parent folder, so the expected path shows that the header wins and that its
  // folder part is dropped.
  testing::LoopbackServer server([](const testing::SeenRequest&) {
    return testing::Action{.headers = {{"Content-Type", "application/zip"},
                                       {"Content-Disposition", "attachment; filename=\"../fotos.tar.gz\""}},
                           .body = "PK-zip-bytes"};
  });
  const std::string zip = server.url("/fotos.zip");
  auto a = on_page("/p.html", {{"/p.html", {"<p>downloads</p>"}}});
  std::vector<std::string> started;
  std::vector<Completed> completed;
  // The destination is already chosen when the handler is called, so the recorded text holds the
  // final path. Returning false refuses the download.
  a.delegates.download_started_handler = [&](const std::string& url, fs::path& destination) {
    started.push_back(url + " -> " + destination.string());
    return !url.ends_with("refuse");
  };
  a.delegates.download_completed_handler = [&](const std::string& url, const std::optional<fs::path>& path, bool ok) {
    // No path is handed over, even on success, so the test finds the saved file through the
    // destination it expects.
    EXPECT_FALSE(path.has_value());
    completed.push_back({url, ok});
  };
  Window w(std::move(a));
  // The page must have loaded first, so the script that follows is not one of those held back for
  // a commit.
  ASSERT_TRUE(run_until([&] { return webkit_web_view_get_estimated_load_progress(w.view->web_view()) >= 1.0; }));

  // A type WebKit cannot show becomes a download when a started handler exists.
  w.view->evaluate_script("location.href = '" + zip + "'");
  ASSERT_TRUE(run_until([&] { return completed.size() >= 1; }));
  spin();
  ASSERT_EQ(started.size(), 1u);
  // The counter goes before the whole ".tar.gz" and not just before ".gz".
  EXPECT_EQ(started[0], zip + " -> " + (folder / "fotos (1).tar.gz").string());
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_TRUE(completed[0].success);
  // The new file holds the server's bytes, and the one that was there first keeps its old content.
  std::ifstream saved(folder / "fotos (1).tar.gz");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "PK-zip-bytes");
  std::ifstream earlier(folder / "fotos.tar.gz");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "earlier");

  // A refused download is cancelled and reported once, as a failure.
  w.view->evaluate_script("location.href = '" + zip + "?refuse'");
  ASSERT_TRUE(run_until([&] { return completed.size() >= 2; }));
  spin();
  ASSERT_EQ(completed.size(), 2u);
  EXPECT_FALSE(completed[1].success);
  // With the plain name and "(1)" both taken, "(2)" is the name this download would have used.
  EXPECT_FALSE(fs::exists(folder / "fotos (2).tar.gz"));
}

TEST_F(Delegates_, ALinkWithADownloadAttributeIsCancelledWithoutAStartedHandler) {
  // The link points at text that WebKit could show, so it is the download attribute that makes
  // this a download. The page clicks it by itself once loaded.
  auto a = on_page("/p.html", {{"/p.html", {R"(<a id="l" href="/nota.txt" download="nota.txt">nota</a>
        <script>window.onload = () => document.getElementById('l').click();</script>)"}},
                               {"/nota.txt", {"texto", "text/plain"}}});
  std::vector<Completed> completed;
  // Only the completed handler is set. It must still hear of the cancelled download, once and as a
  // failure.
  a.delegates.download_completed_handler = [&](const std::string& url, const std::optional<fs::path>&, bool ok) {
    completed.push_back({url, ok});
  };
  Window w(std::move(a));
  ASSERT_TRUE(run_until([&] { return !completed.empty(); }));
  spin();
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_FALSE(completed[0].success);
  EXPECT_FALSE(fs::exists(fs::path(std::getenv("HOME")) / "Downloads" / "nota.txt"));
}

// The list returned by GTK belongs to the caller but the windows in it do not, so only the list is
// freed.
int toplevel_count() {
  GList* list = gtk_window_list_toplevels();
  int n = static_cast<int>(g_list_length(list));
  g_list_free(list);
  return n;
}

TEST_F(Delegates_, NewWindowsFollowTheHandlerWithTheirGeometry) {
  // One page serves both windows of the test. It posts "aberta" or "nula" depending on whether
  // window.open returned a window.
  auto page = std::map<std::string, File>{
      {"/p.html", {R"(<script>
        window.abrir = (features) => {
          const w = window.open("vtest://host/popup.html", "_blank", features);
          window.ipc.postMessage(w ? "aberta" : "nula");
        };</script>)"}},
      {"/popup.html", {"<p>popup</p>"}}};

  // Without a handler nothing opens.
  Window none(on_page("/p.html", page));
  ASSERT_TRUE(run_until([&] { return webkit_web_view_get_estimated_load_progress(none.view->web_view()) >= 1.0; }));
  none.view->evaluate_script("abrir('width=300,height=200')");
  ASSERT_TRUE(none.wait_for(1));
  EXPECT_EQ(none.messages[0].body, "nula");

  auto a = on_page("/p.html", page);
  std::vector<std::pair<std::string, NewWindowFeatures>> asked;
  // The handler reads this through a reference, so changing it later changes the answer without a
  // new webview.
  NewWindowResponse answer = NewWindowResponse::Allow;
  a.delegates.new_window_handler = [&](const std::string& url, const NewWindowFeatures& f) {
    asked.emplace_back(url, f);
    return answer;
  };
  Window w(std::move(a));
  gtk_window_move(GTK_WINDOW(w.window), 40, 50);
  ASSERT_TRUE(run_until([&] { return webkit_web_view_get_estimated_load_progress(w.view->web_view()) >= 1.0; }));
  // Taken with both test windows open, so each popup shows as one more.
  int before = toplevel_count();

  w.view->evaluate_script("abrir('width=300,height=200')");
  ASSERT_TRUE(run_until([&] { return asked.size() == 1; }));
  EXPECT_EQ(asked[0].first, "vtest://host/popup.html");
  ASSERT_TRUE(asked[0].second.size.has_value());
  EXPECT_EQ(asked[0].second.size->width, 300);
  EXPECT_EQ(asked[0].second.size->height, 200);
  // The features give only a size, so the position must stay empty and not be filled from the
  // opener.
  EXPECT_FALSE(asked[0].second.position.has_value());
  EXPECT_EQ(asked[0].second.opener, w.view->web_view());
  EXPECT_EQ(toplevel_count(), before + 1);
  GList* list = gtk_window_list_toplevels();
  GtkWindow* popup = nullptr;
  // The popup is the toplevel that belongs to neither test window; GTK gives no other handle to it
  // here.
  for (GList* l = list; l != nullptr; l = l->next)
    if (l->data != w.window && l->data != none.window) popup = GTK_WINDOW(l->data);
  g_list_free(list);
  ASSERT_NE(popup, nullptr);
  int width = 0, height = 0;
  gtk_window_get_default_size(popup, &width, &height);
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 200);

  // Refused: no window, and the page's new view is gone.
  answer = NewWindowResponse::Deny;
  w.view->evaluate_script("abrir('')");
  ASSERT_TRUE(run_until([&] { return asked.size() == 2; }));
  // The handler is asked before the answer takes effect, so the loop runs on before the windows
  // are counted. The first popup is still open, hence the one extra.
  spin();
  EXPECT_EQ(toplevel_count(), before + 1);

  // The popup is closed directly, and the count must return to where it was before either call.
  gtk_widget_destroy(GTK_WIDGET(popup));
  spin();
  EXPECT_EQ(toplevel_count(), before);
}

TEST_F(Delegates_, CookiesAreSetReadByUrlAndDeleted) {
  Window w(on_page("/p.html", {{"/p.html", {"<p>cookies</p>"}}}));
  ASSERT_TRUE(run_until([&] { return webkit_web_view_get_estimated_load_progress(w.view->web_view()) >= 1.0; }));
  // One cookie is for a loopback address and one for a named host, so reading by address can show
  // that each is kept apart from the other.
  Cookie session{.name = "sessao", .value = "abc", .domain = ".127.0.0.5", .path = "/", .secure = true,
                 .same_site = SameSite::Lax};
  Cookie plain{.name = "tema", .value = "escuro", .domain = "example.com", .path = "/",
               .max_age = std::chrono::seconds(3600), .expires = std::int64_t{946684800}};
  ASSERT_TRUE(w.view->set_cookie(session));
  ASSERT_TRUE(w.view->set_cookie(plain));

  // The result is read without a check, so callers assert first that it succeeded.
  auto names = [](const HostResult<std::vector<Cookie>>& r) {
    std::vector<std::string> out;
    for (const auto& c : const_cast<HostResult<std::vector<Cookie>>&>(r).value()) out.push_back(c.name);
    return out;
  };
  // The cookie is marked secure and its domain starts with a dot, yet it is expected for a plain
  // http address on that loopback host.
  auto loopback = w.view->cookies_for_url("http://127.0.0.5/qualquer");
  ASSERT_TRUE(loopback);
  EXPECT_EQ(names(loopback), std::vector<std::string>{"sessao"});
  EXPECT_EQ(loopback.value()[0].same_site, SameSite::Lax);
  EXPECT_EQ(loopback.value()[0].secure, true);
  // A max-age wins over an expiry in the past: the cookie is kept.
  auto example = w.view->cookies_for_url("http://example.com/");
  ASSERT_TRUE(example);
  EXPECT_EQ(names(example), std::vector<std::string>{"tema"});
  // A text that is no address gives an error of its own kind and not an empty list.
  EXPECT_EQ(w.view->cookies_for_url("nao e url").error().kind(), WebViewError::Kind::UrlParse);

  // Deleting one cookie must leave the other, which the full list without an address filter shows.
  ASSERT_TRUE(w.view->delete_cookie(plain));
  auto after = w.view->cookies();
  ASSERT_TRUE(after);
  EXPECT_EQ(names(after), std::vector<std::string>{"sessao"});
}

TEST_F(Delegates_, LoadWithHeadersSendsABadValueEmpty) {
  testing::LoopbackServer server([](const testing::SeenRequest&) {
    return testing::Action{.headers = {{"Content-Type", "text/html"}}, .body = "<p>ok</p>"};
  });
  Window w(WebViewAttributes{});
  // A tab is allowed inside a header value, but a line break would end the header. The second
  // value is therefore sent empty while its name is kept.
  w.view->load_url_with_headers(server.url("/h.html"), HeaderList{{"X-Bom", "valor\tok"}, {"X-Ruim", "linha\nnova"}});
  ASSERT_TRUE(run_until([&] { return !server.requests().empty(); }));
  auto seen = server.requests()[0];
  EXPECT_EQ(seen.header("x-bom"), "valor\tok");
  // An empty text alone would not prove that the header was sent, so its name is looked for
  // separately, without regard to case.
  bool present = false;
  for (const auto& [name, value] : seen.headers) present = present || g_ascii_strcasecmp(name.c_str(), "x-ruim") == 0;
  EXPECT_TRUE(present);
  EXPECT_EQ(seen.header("x-ruim"), "");
  EXPECT_GT(w.view->bounds().width, 0);
}

}  // namespace
}  // namespace vamoli::webview
