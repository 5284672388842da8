// The pure rules behind the window, webview and dialog plugins: labels, page URLs, window
// options and dialog options as the page sends them.

#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "framework/plugins/dialog.h"
#include "framework/plugins/webview.h"

namespace vamoli::fw::plugins {
namespace {

// The rules are fed JSON or small structs and compared with literal results, so no window or
// chooser is opened. For windows, `window_args` builds a complete request and
// `parse_webview_window` checks it against the labels granted here. For dialogs, the tests follow
// a request's course: `parse_dialog_request` reads the options, `place_default` picks the starting
// point, `missing_choice` checks what was chosen and `dialog_answer` shapes the reply. What exists
// on disk is supplied by small predicates, so the paths need not be real.
constexpr std::array<std::string_view, 2> kGrant = {"main", "child-*"};

// Starts from a valid request and replaces or adds the given keys, so a failure comes from the
// override alone. A null override stays in the request as a null value; it does not remove the
// key.
Json window_args(Json overrides) {
  Json args{{"label", "child-settings"}, {"url", "index.html?view=settings"}, {"title", "Configurações"},
            {"width", 980}, {"height", 760}};
  for (auto& [key, value] : overrides.items()) args[key] = value;
  return args;
}

TEST(WebviewPlugin, PageUrlsStayOnTheApplication) {
  struct Case {
    const char* url;
    bool ok;
  };
  // Only relative page addresses pass. A double slash is refused even inside a query, as in
  // `?next=//evil`, while the percent-encoded `https%3A%2F%2Fcdn` passes because it holds no raw
  // slashes. The backslash and newline cases matter because browsers read `\` as `/` in web
  // addresses and drop newlines.
  for (auto [url, ok] : std::initializer_list<Case>{
           {"index.html", true},
           {"index.html?view=settings", true},
           {"/index.html?view=foto-editor&url=https%3A%2F%2Fcdn%2Fa.jpg", true},
           {"?view=prazos", true},
           {"https://evil.example/index.html", false},
           {"vamoli://localhost/index.html", false},
           {"javascript:alert(1)", false},
           {"//evil.example/index.html", false},
           {"index.html?next=//evil", false},
           {"\\\\evil.example\\index.html", false},
           {"index.html\n", false},
           {"", false}}) {
    SCOPED_TRACE(url);
    auto result = check_window_url(url);
    EXPECT_EQ(result.ok(), ok);
    // Every refusal has the same text and does not repeat the URL.
    if (!ok) {
      EXPECT_EQ(result.error().message, "invalid window url");
    }
  }
}

TEST(WebviewPlugin, LabelsAreCheckedAndMustMatchTheCapability) {
  struct Case {
    const char* label;
    const char* error;  // nullptr: accepted
  };
  // The characters are checked before the grant: `child settings` matches no granted pattern
  // either, yet the error is about its space. `child-` passes because `*` also matches nothing,
  // and `Child-settings` has valid characters but fails because matching is case-sensitive.
  for (auto [label, error] : std::initializer_list<Case>{
           {"child-vinculos-12-34", nullptr},
           {"child-", nullptr},
           {"main", nullptr},
           {"probe", "a window with label `probe` is outside the capability of the page"},
           {"Child-settings", "a window with label `Child-settings` is outside the capability of the page"},
           {"child settings",
            "invalid window label `child settings`: only letters, digits, '-', '/', ':' and '_' are allowed"},
           {"", "invalid window label ``: only letters, digits, '-', '/', ':' and '_' are allowed"}}) {
    SCOPED_TRACE(label);
    auto spec = parse_webview_window(window_args({{"label", label}}), kGrant);
    EXPECT_EQ(spec.ok(), error == nullptr);
    if (error != nullptr) {
      EXPECT_EQ(spec.error().message, error);
    }
  }
}

TEST(WebviewPlugin, WindowOptionsAndTheirDefaults) {
  // With only the required keys given, the minimum size is 0 by 0 and all four flags are on.
  auto spec = parse_webview_window(window_args({}), kGrant);
  ASSERT_TRUE(spec) << spec.error().message;
  EXPECT_EQ(spec->url, "index.html?view=settings");
  EXPECT_EQ(spec->title, "Configurações");
  EXPECT_EQ(std::pair(spec->width, spec->height), std::pair(980, 760));
  EXPECT_EQ(std::pair(spec->min_width, spec->min_height), std::pair(0, 0));
  EXPECT_TRUE(spec->center && spec->resizable && spec->decorations && spec->focus);

  // 519.6 must round to 520, where truncation would give 519. A null `center` counts as not given
  // and takes its default, true.
  spec = parse_webview_window(window_args({{"minWidth", 720}, {"minHeight", 519.6}, {"decorations", false},
                                           {"focus", false}, {"center", nullptr}}),
                              kGrant);
  ASSERT_TRUE(spec) << spec.error().message;
  EXPECT_EQ(std::pair(spec->min_width, spec->min_height), std::pair(720, 520));
  EXPECT_FALSE(spec->decorations);
  EXPECT_FALSE(spec->focus);
  EXPECT_TRUE(spec->center);

  struct Case {
    Json change;
    const char* error;
  };
  // A null `width` is reported as a missing key, because a required value has no default to fall
  // back on. The text "640" is not converted to a number. 1e300 has to be caught while it is still
  // a double, since converting it to an int would be undefined.
  for (const auto& [change, error] : std::initializer_list<Case>{
           {{{"width", nullptr}},
            "invalid args `width` for command `create_webview_window`: command create_webview_window missing required "
            "key width"},
           {{{"height", "640"}}, "invalid args `height` for command `create_webview_window`: expected a number"},
           {{{"width", 0}},
            "invalid args `width` for command `create_webview_window`: expected a size from 1 to 32767 pixels"},
           {{{"minHeight", 1e300}},
            "invalid args `minHeight` for command `create_webview_window`: expected a size from 1 to 32767 pixels"},
           {{{"resizable", "yes"}}, "invalid args `resizable` for command `create_webview_window`: expected a boolean"},
           {{{"url", "https://evil.example/"}}, "invalid window url"}}) {
    SCOPED_TRACE(change.dump());
    auto failed = parse_webview_window(window_args(change), kGrant);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, error);
  }
}

TEST(DialogPlugin, ExtensionPatternsIgnoreCase) {
  struct Case {
    const char* extension;
    std::optional<std::string> pattern;
  };
  // Each letter becomes a bracket pair and digits stay as they are, so `.CR3` loses its leading
  // dot and gives `*.[cC][rR]3`. Inner dots are kept, as in `tar.gz`. An empty text or a lone dot
  // leaves no extension, and slashes or brackets are refused because they have a meaning of their
  // own in paths and patterns.
  for (const auto& [extension, pattern] : std::initializer_list<Case>{{"jpg", "*.[jJ][pP][gG]"},
                                                                      {".CR3", "*.[cC][rR]3"},
                                                                      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
                                                                      {"*", "*"},
                                                                      {"", std::nullopt},
                                                                      {".", std::nullopt},
                                                                      {"j/pg", std::nullopt},
                                                                      {"[a]", std::nullopt}}) {
    SCOPED_TRACE(extension);
    EXPECT_EQ(extension_pattern(extension), pattern);
  }
}

TEST(DialogPlugin, OptionsOfTheChoosers) {
  // The unknown key must be ignored, so a page may send options that this parser does not read.
  Json args{{"options",
             {{"title", "Escolher fotos"},
              {"multiple", true},
              {"filters", Json::array({{{"name", "Imagens"}, {"extensions", {"jpg", "png"}}}})},
              {"defaultPath", "/home/ana/fotos"},
              {"unknown", 1}}}};
  auto open = parse_dialog_request(DialogKind::Open, args);
  ASSERT_TRUE(open) << open.error().message;
  EXPECT_EQ(open->title, "Escolher fotos");
  EXPECT_TRUE(open->multiple);
  EXPECT_FALSE(open->directory);
  ASSERT_EQ(open->filters.size(), 1u);
  EXPECT_EQ(open->filters[0].name, "Imagens");
  EXPECT_EQ(open->filters[0].patterns, (std::vector<std::string>{"*.[jJ][pP][gG]", "*.[pP][nN][gG]"}));
  EXPECT_EQ(open->default_path, "/home/ana/fotos");

  // No options at all is a plain chooser.
  for (const Json& none : {Json::object(), Json{{"options", nullptr}}}) {
    auto plain = parse_dialog_request(DialogKind::Save, none);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->filters.empty());
    EXPECT_FALSE(plain->default_path);
  }

  struct Case {
    Json args;
    const char* error;
  };
  // The errors name the inner key, such as `multiple` or `name`, rather than `options`. One
  // unusable extension refuses the whole request instead of being dropped from the filter.
  for (const auto& [bad, error] : std::initializer_list<Case>{
           {{{"options", "fotos"}}, "invalid args `options` for command `open`: expected an object"},
           {{{"options", {{"multiple", "sim"}}}}, "invalid args `multiple` for command `open`: expected a boolean"},
           {{{"options", {{"filters", {{{"extensions", {"jpg"}}}}}}}},
            "invalid args `name` for command `open`: command open missing required key name"},
           {{{"options", {{"filters", {{{"name", "x"}, {"extensions", {"j/pg"}}}}}}}},
            "invalid args `extensions` for command `open`: unusable extension \"j/pg\""},
           {{{"options", {{"filters", "jpg"}}}},
            "invalid args `filters` for command `open`: expected a list of {name, extensions}"}}) {
    SCOPED_TRACE(bad.dump());
    auto failed = parse_dialog_request(DialogKind::Open, bad);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, error);
  }
}

TEST(DialogPlugin, WhereTheChooserOpens) {
  // Only these three paths count as folders; every other path is a file or does not exist.
  auto is_dir = [](const std::string& p) { return p == "/home/ana" || p == "/home/ana/fotos" || p == "/"; };
  // A null path leaves `default_path` unset, since building a string from a null pointer is
  // undefined.
  auto request = [](DialogKind kind, const char* path, bool directory = false) {
    DialogRequest r;
    r.kind = kind;
    r.directory = directory;
    if (path != nullptr) r.default_path = path;
    return r;
  };
  struct Case {
    DialogRequest request;
    std::optional<std::string> folder, name, selected;
  };
  // A path that is itself a folder is opened, otherwise its parent is tried. For Save,
  // `/home/ana/lista.csv` splits into folder and name; when the parent is gone, as with `/sumiu`,
  // the name is still kept. For Open, a file is selected by its full path, but a folder chooser
  // selects nothing and only starts in the parent. The parent of `/a.jpg` must come out as `/`,
  // not as an empty text.
  for (const auto& [r, folder, name, selected] : std::initializer_list<Case>{
           {request(DialogKind::Save, "/home/ana/lista.csv"), "/home/ana", "lista.csv", std::nullopt},
           {request(DialogKind::Save, "lista.csv"), std::nullopt, "lista.csv", std::nullopt},
           {request(DialogKind::Save, "/home/ana/fotos"), "/home/ana/fotos", std::nullopt, std::nullopt},
           {request(DialogKind::Save, "/sumiu/lista.csv"), std::nullopt, "lista.csv", std::nullopt},
           {request(DialogKind::Open, "/home/ana/a.jpg"), "/home/ana", std::nullopt, "/home/ana/a.jpg"},
           {request(DialogKind::Open, "/home/ana/novo", true), "/home/ana", std::nullopt, std::nullopt},
           {request(DialogKind::Open, "/a.jpg"), "/", std::nullopt, "/a.jpg"},
           {request(DialogKind::Open, nullptr), std::nullopt, std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(r.default_path.value_or("(none)"));
    auto placement = place_default(r, is_dir);
    EXPECT_EQ(placement.folder, folder);
    EXPECT_EQ(placement.name, name);
    EXPECT_EQ(placement.selected, selected);
  }
}

TEST(DialogPlugin, AChosenPathThatNamesNothingIsCaught) {
  auto exists = [](const std::string& p) { return p == "/home/ana/fotos" || p == "/home/ana/fotos/a.jpg"; };
  DialogRequest open, folder, save;
  folder.directory = true;
  save.kind = DialogKind::Save;
  struct Case {
    // A reference is enough, because the three requests are locals that outlive the table.
    const DialogRequest& request;
    std::vector<std::string> paths;
    std::optional<std::string> missing;
  };
  // One existing path does not excuse another: the second of two paths is reported although the
  // first is there. Save is exempt, since the file to be written need not exist yet, and an empty
  // choice has nothing missing.
  for (const auto& [request, paths, missing] : std::initializer_list<Case>{
           {open, {"/home/ana/fotos/a.jpg"}, std::nullopt},
           // GTK completed the typed folder with a name that is not there.
           {open, {"/home/ana/fotos/a.jpg", "/home/ana/fotos/fotos"}, "/home/ana/fotos/fotos"},
           {folder, {"/home/ana/fotos"}, std::nullopt},
           {folder, {"/home/ana/fotos/novas"}, "/home/ana/fotos/novas"},
           {open, {}, std::nullopt},
           {save, {"/home/ana/fotos/lista.csv"}, std::nullopt}}) {
    EXPECT_EQ(missing_choice(request, paths, exists), missing);
  }
  EXPECT_EQ(missing_choice_message("/home/ana/x"),
            "Nada encontrado em “/home/ana/x”. Escolha um arquivo ou uma pasta que exista.");
}

TEST(DialogPlugin, AnswersForThePage) {
  DialogRequest single, many;
  many.multiple = true;
  DialogRequest save;
  save.kind = DialogKind::Save;
  std::vector<std::string> two{"/a.jpg", "/b.jpg"};
  // An empty choice answers null even when several files were allowed, not an empty array.
  EXPECT_EQ(dialog_answer(single, {}), Json(nullptr));
  EXPECT_EQ(dialog_answer(many, {}), Json(nullptr));
  EXPECT_EQ(dialog_answer(single, {"/a.jpg"}), Json("/a.jpg"));
  // The shape follows the request and not the number of paths: one file is still wrapped in an
  // array when `multiple` is set, and is a bare string otherwise.
  EXPECT_EQ(dialog_answer(many, {"/a.jpg"}), Json::array({"/a.jpg"}));
  EXPECT_EQ(dialog_answer(many, two), Json(two));
  EXPECT_EQ(dialog_answer(save, {"/c.csv"}), Json("/c.csv"));
}

}  // namespace
}  // namespace vamoli::fw::plugins
