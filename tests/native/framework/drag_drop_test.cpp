// Dragged files: the paths read from a drag's forms with their trace lines, and which drags the
// framework takes for the page.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "framework/app.h"
#include "framework/bridge.h"
#include "framework/drop_events.h"
#include "framework/windows.h"
#include "webview-host/drag_drop.h"

namespace vamoli::webview {
namespace {

// Both lines of a trace start with this tag, so a drag that gives no path has it twice in the
// expected text.
const std::string kTag = "[vitrelo drag Qorv] ";

// Runs collect_paths on made-up drags and checks three things for each: the paths, the forms it
// asked for, and the exact trace text. The forms asked for matter as much as the paths, because
// asking stops at the first form that gives a path.
TEST(CollectPaths, ReadsTheFormsInOrderAndTracesTheResult) {
  using F = DragForm;
  struct Case {
    const char* name;
    // The type names the drag offers. In these cases they show up in the trace only when no path
    // was found; the forms are tried whatever the list says.
    std::vector<std::string> types;
    std::map<DragForm, std::string> data;
    std::vector<std::string> want;
    std::vector<DragForm> read;  // the forms asked for, in order
    std::string trace;
  };
  // Two bytes per character, low byte first. The length has to be passed: built from a plain C
  // string, the value would end at the first zero byte, just after the "f".
  const std::string utf16_objects("f\0i\0l\0e\0:\0/\0/\0/\0t\0m\0p\0/\0m\0.\0j\0p\0g\0\n\0m\0.\0j\0p\0g\0", 40);
  for (const auto& c : std::vector<Case>{
           {"a file manager's list wins; later forms are not read",
            {"text/uri-list", "UTF8_STRING"},
            {{F::FileList, "file:///tmp/a%20b.jpg\r\nfile:///tmp/c.png\r\n"}, {F::UrlText, "file:///tmp/other.jpg"}},
            {"/tmp/a b.jpg", "/tmp/c.png"},
            {F::FileList},
            kTag + "collect_paths -> 2 caminho(s): [\"/tmp/a b.jpg\", \"/tmp/c.png\"]\n"},
           {"comments and other URLs in the list give no path",
            {"text/uri-list"},
            {{F::FileList, "# a comment\r\nhttps://example.invalid/x.jpg\r\nfile:///tmp/z.jpg\r\n"}},
            {"/tmp/z.jpg"},
            {F::FileList},
            kTag + "collect_paths -> 1 caminho(s): [\"/tmp/z.jpg\"]\n"},
           {"only URL objects, in UTF-16: the second form",
            {"text/x-moz-url"},
            {{F::UrlObjects, utf16_objects}},
            {"/tmp/m.jpg"},
            {F::FileList, F::UrlObjects},
            kTag + "collect_paths -> 1 caminho(s): [\"/tmp/m.jpg\"]\n"},
           {"URL objects in UTF-8: titles are no URLs",
            {"text/x-moz-url"},
            {{F::UrlObjects, "https://example.invalid/\nfile:///tmp/t.jpg\nfile:///tmp/u.jpg\ntitulo"}},
            {"/tmp/u.jpg"},
            {F::FileList, F::UrlObjects},
            kTag + "collect_paths -> 1 caminho(s): [\"/tmp/u.jpg\"]\n"},
           {"a list without files falls through to file URLs in the text",
            {"text/uri-list", "text/plain"},
            {{F::FileList, "https://example.invalid/a.jpg\r\n"}, {F::UrlText, "  file:///tmp/p.jpg \nnot a url\n"}},
            {"/tmp/p.jpg"},
            {F::FileList, F::UrlObjects, F::UrlText},
            kTag + "collect_paths -> 1 caminho(s): [\"/tmp/p.jpg\"]\n"},
           {"plain text yields nothing and names the types",
            {"UTF8_STRING", "text/plain"},
            {{F::UrlText, "cartão 7"}},
            {},
            {F::FileList, F::UrlObjects, F::UrlText},
            kTag + "SEM caminho. tipos no pasteboard: [\"UTF8_STRING\", \"text/plain\"]\n" + kTag +
                "collect_paths -> 0 caminho(s): []\n"},
           {"a drag with no types at all",
            {},
            {},
            {},
            {F::FileList, F::UrlObjects, F::UrlText},
            kTag + "SEM caminho e pasteboard sem tipos\n" + kTag + "collect_paths -> 0 caminho(s): []\n"},
           {"bad UTF-8 becomes U+FFFD; quotes and controls are escaped in the trace",
            {"text/uri-list"},
            {{F::FileList, "file:///tmp/%FF.jpg\nfile:///tmp/a%22b%5C%0A%09%01.jpg\n"}},
            {"/tmp/\xEF\xBF\xBD.jpg", "/tmp/a\"b\\\n\t\x01.jpg"},
            {F::FileList},
            kTag + "collect_paths -> 2 caminho(s): [\"/tmp/\xEF\xBF\xBD.jpg\", \"/tmp/a\\\"b\\\\\\n\\t\\u{1}.jpg\"]\n"},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<DragForm> read;
    // Called back while collect_paths runs, so it may hold c and read by reference. It notes the
    // form before looking it up, which puts forms without data into the order as well; those
    // answer nullopt.
    DragOffer offer{c.types, [&](DragForm form) -> std::optional<std::string> {
                      read.push_back(form);
                      auto it = c.data.find(form);
                      return it != c.data.end() ? std::optional(it->second) : std::nullopt;
                    }};
    std::ostringstream trace;
    EXPECT_EQ(collect_paths(offer, trace), c.want);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(trace.str(), c.trace);
  }
}

}  // namespace
}  // namespace vamoli::webview

namespace vamoli::fw {
namespace {

// The handler's return value decides who gets the drag: true keeps it for the framework, false
// leaves it to WebKit. The verdict is made on Enter by whether paths came along, and Over, which
// carries none, repeats it.
TEST(PageDragDrop, TakesDragsOfFilesAndLeavesTheRestToWebKit) {
  AppContext context{};
  AppHandle app(context);
  Bridge bridge(app, {}, nullptr);
  WindowManager windows(app, bridge, nullptr);
  // One handler serves all the runs below, so what it remembers passes from one run to the next.
  // The third run proves that the drag taken before it is forgotten after Leave: its Enter has no
  // paths and must give false.
  auto handler = page_drag_drop_handler(windows, "main");
  using K = webview::DragDropEvent::Kind;
  // The position is 3, 4 for every event, which is where x and y in the payloads further down come
  // from.
  auto event = [](K kind, std::vector<std::string> paths = {}) { return webview::DragDropEvent{kind, std::move(paths), {3, 4}}; };
  struct Step {
    webview::DragDropEvent event;
    bool taken;
  };
  for (const auto& [name, steps] : std::vector<std::pair<const char*, std::vector<Step>>>{
           {"files dragged in and dropped",
            {{event(K::Enter, {"/a.jpg"}), true}, {event(K::Over), true}, {event(K::Drop, {"/a.jpg"}), true}}},
           {"files dragged in and out", {{event(K::Enter, {"/a.jpg"}), true}, {event(K::Over), true}, {event(K::Leave), true}}},
           {"an element of the page dragged inside it",
            {{event(K::Enter), false}, {event(K::Over), false}, {event(K::Drop), false}}},
           {"the next drag starts afresh", {{event(K::Over), false}, {event(K::Leave), false}}},
       }) {
    SCOPED_TRACE(name);
    // The kind is printed as a number on failure, to tell which step of the run gave the wrong
    // verdict.
    for (const auto& step : steps) EXPECT_EQ(handler(step.event), step.taken) << static_cast<int>(step.event.kind);
  }
  // Compared as text, so the order of the members counts too. An Over has no "paths" member at all
  // rather than an empty list, and a Leave drops its position although the event holds one.
  EXPECT_EQ(drag_drop_payload(event(K::Drop, {"/a b.jpg"})).dump(),
            R"({"type":"drop","paths":["/a b.jpg"],"position":{"x":3,"y":4}})");
  EXPECT_EQ(drag_drop_payload(event(K::Over)).dump(), R"({"type":"over","position":{"x":3,"y":4}})");
  EXPECT_EQ(drag_drop_payload(event(K::Leave)).dump(), R"({"type":"leave"})");
}

}  // namespace
}  // namespace vamoli::fw
