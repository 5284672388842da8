// The webview host with real WebKitGTK views: ids, the ipc channel, scheme routing, request bodies
// and answers that come too late.
#include <gtk/gtk.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "webview-host/inner_web_view.h"
#include "webview-host/scheme.h"
#include "webview_window.h"

namespace vamoli::webview {
namespace {

using testing::run_until;
using testing::spin;
using testing::Window;

SchemeResponse page(std::string body, std::string type = "text/html") {
  SchemeResponse response;
  response.headers = {{"Content-Type", std::move(type)}};
  response.body = std::move(body);
  return response;
}

// Pages of the test scheme, by path.
SchemeHandler pages(std::map<std::string, std::string> files) {
  // The map is captured by value, so the handler owns its pages and may outlive the caller's copy.
  return [files](const std::string&, SchemeRequest request, SchemeResponder responder) {
    auto path = request.uri.substr(request.uri.find("//") + 2);
    path = path.substr(path.find('/'));
    auto it = files.find(path);
    if (it == files.end()) {
      SchemeResponse missing;
      missing.status = 404;
      return responder.respond(std::move(missing));
    }
    // Module scripts are refused by the engine unless they come with a JavaScript type, so the
    // suffix decides it here.
    responder.respond(page(it->second, path.ends_with(".js") ? "text/javascript" : "text/html"));
  };
}

class WebViewHost : public testing::RealWebViews {};

// Must stay the first test: the counter starts with the process.
TEST_F(WebViewHost, IdsComeFromACounterWhenNoneIsGiven) {
  Window first(WebViewAttributes{});
  Window second(WebViewAttributes{});
  Window named(WebViewAttributes{.id = "main"});
  EXPECT_EQ(first.view->id(), "1");
  EXPECT_EQ(second.view->id(), "2");
  EXPECT_EQ(named.view->id(), "main");
  EXPECT_TRUE(registry::contains("1"));
  // Destroying the view takes its id out of the registry.
  first.view.reset();
  EXPECT_FALSE(registry::contains("1"));
}

TEST_F(WebViewHost, RefusesWorkOffTheMainThreadAndBadSchemes) {
  std::optional<WebViewError::Kind> kind;
  // The join comes before the result is read, so the write to the optional has finished. If
  // creation succeeded, the optional would stay empty and the comparison would fail.
  std::thread([&] {
    auto result = InnerWebView::create(nullptr, WebViewAttributes{});
    if (!result) kind = result.error().kind();
  }).join();
  EXPECT_EQ(kind, WebViewError::Kind::NotMainThread);

  Window live(WebViewAttributes{.id = "keep"});
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  WebViewAttributes builtin;
  builtin.id = "keep";
  // WebKit handles http itself, so registering it as a custom scheme must fail. The id is that of
  // the live webview on purpose, so that a careless cleanup would remove the wrong entry.
  builtin.custom_protocols.emplace_back("http", pages({}));
  auto refused = InnerWebView::create(GTK_WINDOW(window), std::move(builtin));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "Failed to register URL scheme: http, could be due to invalid URL scheme or the scheme is already "
            "registered.");
  WebViewAttributes twice;
  twice.custom_protocols.emplace_back("vtest", pages({}));
  // The same scheme twice in one list is an error of its own kind, while separate webviews may
  // each bring a handler for it.
  twice.custom_protocols.emplace_back("vtest", pages({}));
  EXPECT_EQ(InnerWebView::create(GTK_WINDOW(window), std::move(twice)).error().kind(),
            WebViewError::Kind::DuplicateCustomProtocol);
  // A failed construction leaves the live webview of the same id registered.
  EXPECT_TRUE(registry::contains("keep"));
  gtk_widget_destroy(window);
}

TEST_F(WebViewHost, IpcTakesOnlyTextsAndItsScriptComesFirst) {
  WebViewAttributes a;
  a.url = "vtest://host/ipc.html";
  // Runs before the scripts of the page and records whether the channel already exists, is frozen
  // and cannot be replaced. The page then posts the recorded value, which must be true.
  a.initialization_scripts.push_back(
      {"window.__ipcFirst = typeof window.ipc === 'object' && Object.isFrozen(window.ipc) && "
       "!Object.getOwnPropertyDescriptor(window, 'ipc').writable;",
       true});
  a.custom_protocols.emplace_back("vtest", pages({{"/ipc.html", R"(<script>
      window.ipc.postMessage(42);
      window.ipc.postMessage({ text: "object" });
      window.ipc.postMessage(null);
      window.ipc.postMessage("texto \u00e7");
      window.ipc.postMessage("first=" + window.__ipcFirst);
      </script>)"}}));
  Window w(std::move(a));
  ASSERT_TRUE(w.wait_for(2));
  // Waiting for two messages would not notice a third, so the loop runs on before the exact count
  // is checked.
  spin();
  ASSERT_EQ(w.messages.size(), 2u);
  EXPECT_EQ(w.messages[0].body, "texto \xc3\xa7");
  EXPECT_EQ(w.messages[1].body, "first=true");
  EXPECT_EQ(w.messages[0].uri, "vtest://host/ipc.html");
}

TEST_F(WebViewHost, EachWebviewReachesItsOwnHandlerAndAReusedIdReplacesTheList) {
  // Builds a page at one fixed path that posts the given name, so the message shows which handler
  // served it.
  auto answering = [](std::string name) {
    return pages({{"/who.html", "<script>window.ipc.postMessage('" + name + "')</script>"}});
  };
  WebViewAttributes a;
  a.id = "a";
  a.url = "vtest://host/who.html";
  a.custom_protocols.emplace_back("vtest", answering("A"));
  WebViewAttributes b;
  b.id = "b";
  b.url = "vtest://host/who.html";
  b.custom_protocols.emplace_back("vtest", answering("B"));
  // Both webviews load the same address, so only the id of the asking webview can lead to the
  // right handler.
  Window wa(std::move(a));
  Window wb(std::move(b));
  ASSERT_TRUE(wa.wait_for(1));
  ASSERT_TRUE(wb.wait_for(1));
  EXPECT_EQ(wa.messages[0].body, "A");
  EXPECT_EQ(wb.messages[0].body, "B");

  WebViewAttributes again;
  again.id = "a";
  again.custom_protocols.emplace_back("vtest", answering("A2"));
  Window wa2(std::move(again));
  // The second webview with id "a" has no url and loads nothing itself. Reloading the first one is
  // what shows that requests under this id now reach the new list.
  webkit_web_view_reload(wa.view->web_view());
  ASSERT_TRUE(wa.wait_for(2));
  EXPECT_EQ(wa.messages[1].body, "A2");
}

TEST_F(WebViewHost, APostBodyArrivesWholeWithMethodAndHeaders) {
  // Filled by the handler through a reference and empty until the upload arrives, so the later
  // assertion also proves that the request was seen.
  std::optional<SchemeRequest> upload;
  WebViewAttributes a;
  a.url = "vtest://host/post.html";
  // The bytes repeat every 251 positions, which fits no power of two. A lost block of 4096 bytes
  // would shift the pattern by 80 and be noticed, where a period of 256 would hide it. A failed
  // fetch posts an error text, so the test ends with a wrong message and not with a timeout.
  auto files = pages({{"/post.html", R"(<script>
      const body = new Uint8Array(3 * 1024 * 1024).map((_, i) => i % 251);
      fetch("/upload", { method: "POST", body, headers: { "X-Teste": "sim" } })
        .then((r) => r.text()).then((t) => window.ipc.postMessage(t), (e) => window.ipc.postMessage("error " + e));
      </script>)"}});
  // Only the upload is answered here; the page itself goes on to the handler captured by value.
  a.custom_protocols.emplace_back("vtest", [&, files](const std::string& id, SchemeRequest request, SchemeResponder r) {
    if (request.uri.ends_with("/upload")) {
      upload = request;
      return r.respond(page("recebido", "text/plain"));
    }
    files(id, std::move(request), std::move(r));
  });
  Window w(std::move(a));
  ASSERT_TRUE(w.wait_for(1));
  EXPECT_EQ(w.messages[0].body, "recebido");
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->method, "POST");
  ASSERT_EQ(upload->body.size(), 3u * 1024 * 1024);
  bool pattern = true;
  // The cast matters where char is signed: byte 250 would otherwise read as -6 and never match.
  // One flag collects the result, which avoids millions of separate expectations.
  for (std::size_t i = 0; i < upload->body.size(); ++i)
    pattern = pattern && static_cast<unsigned char>(upload->body[i]) == i % 251;
  EXPECT_TRUE(pattern);
  bool header = false;
  // Header names are compared without regard to case, as HTTP treats them, but the value must
  // match exactly.
  for (const auto& [name, value] : upload->headers) header = header || (g_ascii_strcasecmp(name.c_str(), "x-teste") == 0 && value == "sim");
  EXPECT_TRUE(header);
}

TEST_F(WebViewHost, AnswersAfterTheWebviewIsGoneMakeNoWebKitCall) {
  std::optional<SchemeResponder> pending;
  WebViewAttributes a;
  a.url = "vtest://host/slow.html";
  // Keeps a copy of the responder and answers nothing, so the load stays open until the test
  // decides.
  a.custom_protocols.emplace_back("vtest", [&](const std::string&, SchemeRequest request, SchemeResponder r) {
    if (request.uri.ends_with("/slow.html")) pending = r;
  });
  // Held by pointer so that the test can destroy the window while the request is still waiting.
  auto w = std::make_unique<Window>(std::move(a));
  ASSERT_TRUE(run_until([&] { return pending.has_value(); }));
  // Read once the request is pending, so the differences below come from the late answer alone.
  auto before = scheme_stats();
  w.reset();
  pending->respond(page("tarde demais"));
  spin();
  EXPECT_EQ(scheme_stats().answered, before.answered);
  EXPECT_EQ(scheme_stats().dropped, before.dropped + 1);
}

TEST_F(WebViewHost, AResponderAnswersOnceFromAnyThread) {
  WebViewAttributes a;
  a.url = "vtest://host/twice.html";
  a.custom_protocols.emplace_back("vtest", [](const std::string&, SchemeRequest, SchemeResponder r) {
    // The thread owns its copy of the responder, because the handler returns before the answers
    // are given. Both answers go through that copy, and the second must have no effect.
    std::thread([r] {
      r.respond(page("<script>window.ipc.postMessage('primeira')</script>"));
      r.respond(page("<script>window.ipc.postMessage('segunda')</script>"));
    }).detach();
  });
  auto before = scheme_stats();
  Window w(std::move(a));
  ASSERT_TRUE(w.wait_for(1));
  // Gives a second page the chance to load and post before the messages are counted.
  spin();
  EXPECT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0].body, "primeira");
  EXPECT_EQ(scheme_stats().answered, before.answered + 1);
}

// A file body is exactly the part it announces; a file that shrank before it was all read fails
// the page's read instead of ending short as if it were whole.
TEST_F(WebViewHost, AFileBodyIsItsAnnouncedPartOrAFailure) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char folder[] = "/tmp/vamoli-filebody-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/video.bin";
  const std::size_t size = 3u << 20;
  // Writes the file at full size again for each read, since the shrunk case leaves it cut.
  auto write_file = [&] {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    g_file_set_contents(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  };
  WebViewAttributes a;
  a.url = "vtest://host/read.html";
  // Byte i of the answer is byte i + 100 of the file, hence the shift in the check. The reads are
  // awaited one after the other because both use the same file, which also fixes the order of the
  // messages.
  auto files = pages({{"/read.html", R"(<script>
      const read = (path) => fetch(path).then((r) => r.arrayBuffer().then((b) => {
        const bytes = new Uint8Array(b);
        const right = bytes.every((v, i) => v === (i + 100) % 251);
        return `${r.status} ${b.byteLength} ${right}`;
      })).catch((e) => `failed ${e.name}`);
      (async () => {
        for (const path of ["/part", "/shrunk"]) window.ipc.postMessage(await read(path));
      })();
      </script>)"}});
  a.custom_protocols.emplace_back("vtest", [&, files](const std::string& id, SchemeRequest request, SchemeResponder r) {
    const bool part = request.uri.ends_with("/part");
    if (!part && !request.uri.ends_with("/shrunk")) return files(id, std::move(request), std::move(r));
    write_file();
    SchemeResponse response;
    response.status = 206;
    response.headers = {{"Content-Type", "application/octet-stream"},
                        {"Content-Range", "bytes 100-" + std::to_string(size - 1) + "/" + std::to_string(size)}};
    // The fields are path, length and start. With 3145728 bytes in the file, the shrunk case
    // announces 3145628 from offset 100, but after the cut to 1048576 only 1048476 of them can be
    // read.
    response.file = FileBody{path, part ? 1000 : size - 100, 100};
    // The file is cut to a third after its size was taken, as a program rewriting it would.
    if (!part) ::truncate(path.c_str(), size / 3);
    r.respond(std::move(response));
  });
  Window w(std::move(a));
  ASSERT_TRUE(w.wait_for(2));
  EXPECT_EQ(w.messages[0].body, "206 1000 true");
  // The rejection reaches the page as a TypeError, so no byte count is posted for the shortened
  // file.
  EXPECT_EQ(w.messages[1].body, "failed TypeError");
  ::unlink(path.c_str());
  ::rmdir(folder);
}

TEST_F(WebViewHost, AModuleWorkerStartsFromACustomScheme) {
  WebViewAttributes a;
  a.url = "vtest://host/worker.html";
  // Three requests must succeed in turn: the page, the worker script and the module it imports by
  // a path relative to the scheme's host. The number is turned into a string before posting
  // because the channel drops other types.
  a.custom_protocols.emplace_back(
      "vtest", pages({{"/worker.html", R"(<script>
        const w = new Worker("/worker.js", { type: "module" });
        w.onmessage = (e) => window.ipc.postMessage(String(e.data));
        w.onerror = (e) => window.ipc.postMessage("error " + e.message);
        </script>)"},
                      {"/worker.js", "import { answer } from '/mod.js'; self.postMessage(answer);"},
                      {"/mod.js", "export const answer = 42;"}}));
  Window w(std::move(a));
  ASSERT_TRUE(w.wait_for(1));
  EXPECT_EQ(w.messages[0].body, "42");
}

}  // namespace
}  // namespace vamoli::webview
