// The NAS client's pure core: host rule, reply envelope, listings, search results and cache names.
#include <gtest/gtest.h>

#include "synology/api.h"
#include "images/classify.h"

namespace vamoli::synology {
namespace {

TEST(SynoBaseUrl, AcceptsHostsOfLettersDigitsAndAddressMarks) {
  struct Case {
    std::string host;
    std::uint16_t port;
    bool https;
    std::string want;  // empty: refused
  };
  // 255 characters is the longest host accepted; the 256 in the table is the first length refused.
  const std::string longest(255, 'a');
  // The scheme follows the https flag alone, not the port: 5001 appears with both. Both ends of
  // the port range, 0 and 65535, are written as given. Blanks round a host are refused and not
  // trimmed, and so are the marks that would start a path, user, query or fragment in the URL.
  const Case cases[] = {
      {"192.168.0.10", 5001, true, "https://192.168.0.10:5001/webapi"},
      {"192.168.0.10", 5001, false, "http://192.168.0.10:5001/webapi"},
      {"nas-01.local", 5000, false, "http://nas-01.local:5000/webapi"},
      {"[::1]", 0, true, "https://[::1]:0/webapi"},
      {"[fe80::1]", 65535, false, "http://[fe80::1]:65535/webapi"},
      {longest, 1, true, "https://" + longest + ":1/webapi"},
      {std::string(256, 'a'), 1, true, ""},
      {"", 5000, true, ""},
      {"   ", 5000, true, ""},
      {" nas", 5000, true, ""},
      {"nas/webapi", 5000, true, ""},
      {"user@nas", 5000, true, ""},
      {"nas?x=1", 5000, true, ""},
      {"nas#frag", 5000, true, ""},
      {"nás", 5000, true, ""},
      {"nas\n", 5000, true, ""},
  };
  for (const auto& c : cases) {
    // Only the first 20 characters are traced, which keeps the very long hosts out of the failure
    // output.
    SCOPED_TRACE(c.host.substr(0, 20));
    auto url = syno_base_url(c.host, c.port, c.https);
    if (!c.want.empty()) {
      ASSERT_TRUE(url.ok()) << url.error().message;
      EXPECT_EQ(*url, c.want);
    } else {
      ASSERT_FALSE(url.ok());
      EXPECT_EQ(url.error().message, "Host do Synology inválido.");
    }
  }
}

TEST(DecodeSynoResponse, AnswersDataOrTheTextOfTheErrorCode) {
  struct Case {
    const char* body;
    const char* want_data;   // JSON text of the data, or nullptr for an error
    const char* want_error;  // the message, or its beginning when it ends with "..."
  };
  // success must be the boolean true: the text "true" counts as a failure. The code must be a JSON
  // integer that fits 64 signed bits, so "400", 400.0 and 9223372036854775808 (one too large) all
  // fall back to -1. A code with no text of its own, such as 411, is shown by number.
  const Case cases[] = {
      {R"({"success":true,"data":{"sid":"abc"}})", R"({"sid":"abc"})", nullptr},
      {R"({"success":true})", "null", nullptr},
      {R"({"success":"true","data":1})", nullptr, "Erro Synology (código -1)."},
      {R"({"success":false})", nullptr, "Erro Synology (código -1)."},
      {R"({"success":false,"error":{}})", nullptr, "Erro Synology (código -1)."},
      {R"({"success":false,"error":{"code":"400"}})", nullptr, "Erro Synology (código -1)."},
      {R"({"success":false,"error":{"code":400.0}})", nullptr, "Erro Synology (código -1)."},
      {R"({"success":false,"error":{"code":9223372036854775808}})", nullptr, "Erro Synology (código -1)."},
      {R"({"success":false,"error":{"code":-7}})", nullptr, "Erro Synology (código -7)."},
      {R"({"success":false,"error":{"code":9223372036854775807}})", nullptr,
       "Erro Synology (código 9223372036854775807)."},
      {R"([1,2])", nullptr, "Erro Synology (código -1)."},
      {R"({"success":false,"error":{"code":400}})", nullptr, "Conta ou senha inválida."},
      {R"({"success":false,"error":{"code":401}})", nullptr, "Conta desativada no DSM."},
      {R"({"success":false,"error":{"code":402}})", nullptr, "Sem permissão para acessar."},
      {R"({"success":false,"error":{"code":403}})", nullptr,
       "Verificação em duas etapas (2FA) exigida — não suportada aqui."},
      {R"({"success":false,"error":{"code":404}})", nullptr, "Código 2FA inválido."},
      {R"({"success":false,"error":{"code":105}})", nullptr, "Sessão expirada. Reconecte ao Synology."},
      {R"({"success":false,"error":{"code":106}})", nullptr, "Sessão expirada. Reconecte ao Synology."},
      {R"({"success":false,"error":{"code":107}})", nullptr, "Sessão expirada. Reconecte ao Synology."},
      {R"({"success":false,"error":{"code":119}})", nullptr, "Sessão expirada. Reconecte ao Synology."},
      {R"({"success":false,"error":{"code":408}})", nullptr, "Pasta ou arquivo não encontrado no NAS."},
      {R"({"success":false,"error":{"code":409}})", nullptr, "Pasta ou arquivo não encontrado no NAS."},
      {R"({"success":false,"error":{"code":410}})", nullptr, "Pasta ou arquivo não encontrado no NAS."},
      {R"({"success":false,"error":{"code":411}})", nullptr, "Erro Synology (código 411)."},
      {"<html><body>502 Bad Gateway</body></html>", nullptr, "Resposta inválida do Synology: ..."},
      {"", nullptr, "Resposta inválida do Synology: ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto data = decode_syno_response(c.body);
    if (c.want_data != nullptr) {
      ASSERT_TRUE(data.ok()) << data.error().message;
      // A success without data must give JSON null and not an error, which the dump shows as
      // "null".
      EXPECT_EQ(data->dump(), c.want_data);
      continue;
    }
    ASSERT_FALSE(data.ok());
    std::string want = c.want_error;
    // The words after the fixed beginning come from the JSON parser, so only the beginning is
    // compared. The three dots are a mark in the table and are cut off first.
    if (want.ends_with("...")) {
      want.resize(want.size() - 3);
      EXPECT_TRUE(data.error().message.starts_with(want)) << data.error().message;
      // Requires something after the beginning, so that the parser's reason is not lost from the
      // message.
      EXPECT_GT(data.error().message.size(), want.size()) << "the parser's text follows";
    } else {
      EXPECT_EQ(data.error().message, want);
    }
  }
}

TEST(FoldersOfListing, KeepsFoldersWithPathsSortedByLowerCaseName) {
  // An entry is kept only if isdir is the boolean true and path is a non-empty text. A name that
  // is no text does not drop the entry: the 7 becomes an empty name. The bare "junk" must be
  // skipped without an error.
  auto folders = folders_of_listing(Json::parse(R"({"files":[
      {"isdir":true,"name":"beta","path":"/p/beta"},
      {"isdir":true,"name":"Alpha","path":"/p/Alpha"},
      {"isdir":false,"name":"a.jpg","path":"/p/a.jpg"},
      {"isdir":"true","name":"s","path":"/p/s"},
      {"isdir":true,"name":"empty","path":""},
      {"isdir":true,"name":"nopath"},
      {"isdir":true,"name":7,"path":"/p/7"},
      {"isdir":true,"name":"Ábaco","path":"/p/Ábaco"},
      {"isdir":true,"name":"alpha","path":"/p/alpha"},
      "junk"]})"));
  std::vector<std::string> paths;
  // Joining path and name lets one comparison check the selection, the order and the names
  // together.
  for (const auto& f : folders) paths.push_back(f.path + "|" + f.name);
  // Unnamed sorts first; Alpha and alpha are equal and keep the NAS's order; "á" sorts after the
  // ASCII letters by its UTF-8 bytes.
  EXPECT_EQ(paths, (std::vector<std::string>{"/p/7|", "/p/Alpha|Alpha", "/p/alpha|alpha", "/p/beta|beta",
                                             "/p/Ábaco|Ábaco"}));
  // Index 1 is Alpha, after the unnamed folder. The dump also fixes the order of the members:
  // path, then name.
  EXPECT_EQ(serialize_folders(folders).at(1).dump(), R"({"path":"/p/Alpha","name":"Alpha"})");
}

TEST(FoldersOfListing, PrefersSharesAndIgnoresWhatIsNoList) {
  // Each list has one folder, so a size of 1 shows that the two are not merged.
  EXPECT_EQ(folders_of_listing(Json::parse(R"({"shares":[{"isdir":true,"name":"photo","path":"/photo"}],
                                               "files":[{"isdir":true,"name":"x","path":"/x"}]})")).size(), 1u);
  EXPECT_TRUE(folders_of_listing(Json::parse(R"({"shares":{"isdir":true}})")).empty());
  // Having a "shares" member at all settles the choice: even as null it stops the fall back to
  // "files".
  EXPECT_TRUE(folders_of_listing(Json::parse(R"({"shares":null,"files":[{"isdir":true,"name":"x","path":"/x"}]})")).empty());
  EXPECT_TRUE(folders_of_listing(Json(nullptr)).empty());
  EXPECT_TRUE(folders_of_listing(Json::parse("[1]")).empty());
}

TEST(SearchResults, TakesWantedImagesOncePerPathSortedByPath) {
  // Stems are matched without regard to case, but the pattern keeps the given spelling, joined by
  // a blank.
  SearchResults results({"IMG_0001", "img_0002"});
  EXPECT_EQ(results.pattern(), "IMG_0001 img_0002");
  // The first three are kept, with a size of 0 where the given one is negative or fractional. The
  // others drop out: a video, a name with no extension, a stem of "IMG_0001.tar", a stem nobody
  // asked for, and two entries without a path in text form.
  results.add_page(Json::parse(R"({"files":[
      {"name":"IMG_0001.CR3","path":"/b/IMG_0001.CR3","additional":{"size":123}},
      {"name":"img_0002.JPG","path":"/a/img_0002.JPG","additional":{"size":-1}},
      {"name":"Img_0001.jpg","path":"/a/Img_0001.jpg","additional":{"size":12.5}},
      {"name":"IMG_0001.mov","path":"/a/IMG_0001.mov"},
      {"name":"IMG_0001","path":"/a/IMG_0001"},
      {"name":"IMG_0001.tar.jpg","path":"/a/IMG_0001.tar.jpg"},
      {"name":"IMG_0003.jpg","path":"/a/IMG_0003.jpg"},
      {"name":"IMG_0001.jpg","path":7},
      {"name":"IMG_0001.jpg"}]})"));
  // A second poll and an overlapping folder repeat a path: it is listed once, with its first size.
  results.add_page(Json::parse(R"({"files":[{"name":"IMG_0001.CR3","path":"/b/IMG_0001.CR3","additional":{"size":999}},
                                            {"name":"IMG_0001.DNG","path":"/a/IMG_0001.DNG","additional":{"size":5}}]})"));
  // A reply whose "files" is no array adds nothing and keeps what was already collected.
  results.add_page(Json::parse(R"({"files":"none"})"));
  // Paths are sorted by their bytes, so capitals come first: "/a/IMG" is before "/a/Img", and that
  // before "/a/img". The size of IMG_0001.CR3 is still 123, not the 999 of the repeated entry.
  EXPECT_EQ(serialize_image_matches(results.take_sorted()).dump(),
            R"([{"path":"/a/IMG_0001.DNG","stem":"img_0001","ext":"dng","isRaw":true,"size":5},)"
            R"({"path":"/a/Img_0001.jpg","stem":"img_0001","ext":"jpg","isRaw":false,"size":0},)"
            R"({"path":"/a/img_0002.JPG","stem":"img_0002","ext":"jpg","isRaw":false,"size":0},)"
            R"({"path":"/b/IMG_0001.CR3","stem":"img_0001","ext":"cr3","isRaw":true,"size":123}])");
}

TEST(SearchFinished, OnlyTheBooleanFalseMeansRunning) {
  EXPECT_FALSE(search_finished(Json::parse(R"({"finished":false})")));
  // A missing or oddly typed flag counts as finished, so a caller that polls until this is true
  // stops on a malformed reply instead of waiting without end.
  for (const char* data : {R"({"finished":true})", R"({})", R"({"finished":"false"})", R"({"finished":0})", "null"}) {
    SCOPED_TRACE(data);
    EXPECT_TRUE(search_finished(Json::parse(data)));
  }
}

TEST(OriginalsCache, NamesFollowDjb2OfTheGivenTexts) {
  struct Case {
    std::string text;
    const char* want;
  };
  // An empty text gives the hash's starting value, 5381, which is 1505 in hex. The two photo paths
  // differ only in their folder and must get different names, or one picture would be served for
  // the other.
  const Case cases[] = {
      {"", "1505"},
      {"192.168.0.10\nadmin", "1c447247941e8fae"},
      {"192.168.0.10\nadmin\n/photo/a/IMG_1.CR2", "b867e6edd04cc592"},
      {"192.168.0.10\nadmin\n/photo/b/IMG_1.CR2", "b86d57e455a97ad3"},
      {"nas.local\nJoão", "bcc650edd3bb7d18"},  // bytes above 0x7F count unsigned
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hex(djb2(c.text)), c.want);
  }
  // hex does not pad with zeros, so the part before the underscore can vary in length.
  EXPECT_EQ(hex(0), "0");

  // The account's folder is named by the same hash as host and user joined by a line break, so the
  // value equals the second case above.
  EXPECT_EQ(syno_cache_path("/c", account_key("192.168.0.10", "admin")), "/c/vamoli-esteira-syno/1c447247941e8fae");
  struct Name {
    const char* path;
    const char* file;
    const char* partial;
  };
  // The rows with nullptr have no fixed name to compare; they go through only the general checks
  // on the prefix and on slashes.
  const Name names[] = {
      {"/photo/a/IMG_1.CR2", "b867e6edd04cc592_IMG_1.CR2", "b867e6edd04cc592_IMG_1.part"},
      {"/photo/b/IMG_1.CR2", "b86d57e455a97ad3_IMG_1.CR2", "b86d57e455a97ad3_IMG_1.part"},
      {"IMG_2.tar.gz", nullptr, nullptr},
      {"a\\b\\IMG_3.jpg", nullptr, nullptr},
      {"/photo/", nullptr, nullptr},
      {"/photo/..", nullptr, nullptr},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.path);
    auto file = original_file_name("192.168.0.10", "admin", n.path);
    // Builds the expected hash again from host, user and the full remote path joined by line
    // breaks, and not from the file name alone.
    auto h = hex(djb2(std::string("192.168.0.10\nadmin\n") + n.path));
    if (n.file != nullptr) {
      EXPECT_EQ(file, n.file);
    }
    EXPECT_TRUE(file.starts_with(h + "_"));
    // Without a slash the name stays one component inside the cache folder, even when the remote
    // path ends in "..".
    EXPECT_EQ(file.find('/'), std::string::npos);
    if (n.partial != nullptr) {
      // ".part" takes the place of the extension: IMG_1.CR2 is written as IMG_1.part.
      EXPECT_EQ(partial_path(std::filesystem::path("/c") / file), std::filesystem::path("/c") / n.partial);
    }
  }
  // The hash is cut off by its own length, as hex may give fewer than 16 digits.
  EXPECT_EQ(original_file_name("h", "a", "IMG_2.tar.gz").substr(hex(djb2("h\na\nIMG_2.tar.gz")).size()), "_IMG_2.tar.gz");
  // Only the last extension is replaced, so "tar" stays in the name.
  EXPECT_EQ(partial_path("/c/ab_IMG_2.tar.gz"), "/c/ab_IMG_2.tar.part");
  // A backslash also separates folders when the file name is taken, while the hash covers the path
  // as it was given.
  EXPECT_EQ(original_file_name("h", "a", "a\\b\\IMG_3.jpg").substr(hex(djb2("h\na\na\\b\\IMG_3.jpg")).size()), "_IMG_3.jpg");
  // With no extension to replace, ".part" is added at the end.
  EXPECT_EQ(partial_path("/c/ab_"), "/c/ab_.part");
  EXPECT_TRUE(original_file_name("h", "a", "/photo/").ends_with("_"));
}

TEST(Text, LowerCasesAllOfUnicodeAndReplacesInvalidBytes) {
  EXPECT_EQ(images::lower_utf8("IMG_0001.CR3").value(), "img_0001.cr3");
  EXPECT_EQ(images::lower_utf8("ÁRVORE ÇÃO").value(), "árvore ção");
  // A capital sigma at the end of a word becomes a different small letter than elsewhere, so
  // lowering one character at a time without its neighbours would fail here.
  EXPECT_EQ(images::lower_utf8("ΟΔΟΣ").value(), "οδος");  // final sigma
  EXPECT_EQ(images::lower_utf8("").value(), "");

  struct Case {
    std::string bytes;
    std::string want;
  };
  // U+FFFD, the replacement character, in its three UTF-8 bytes.
  const std::string r = "\xEF\xBF\xBD";
  // The number of replacements is part of the rule. E2 82 is a proper beginning that lacks its end
  // and counts once; C0 AF and ED A0 80 cannot begin any valid character, so each byte is replaced
  // separately. Valid text passes through unchanged.
  const Case cases[] = {
      {"plain/ção", "plain/ção"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE2\x82", r},                    // a truncated sequence is one replacement
      {"\xC0\xAF", r + r},                // an overlong form: every byte
      {"\xED\xA0\x80", r + r + r},        // a surrogate
      {"\xF0\x9F\x93\xB7", "\xF0\x9F\x93\xB7"},
  };
  for (const auto& c : cases) EXPECT_EQ(images::lossy_utf8(c.bytes), c.want);
}

TEST(HeaderText, KeepsOnlyTabAndVisibleAscii) {
  EXPECT_EQ(header_text("application/json; charset=utf-8"), "application/json; charset=utf-8");
  EXPECT_EQ(header_text("a\tb"), "a\tb");
  // One character outside the rule empties the whole text; it is not just left out. DEL (7F) is
  // ASCII but not visible, so it counts as such a character.
  EXPECT_EQ(header_text("application/json\x7F"), "");
  EXPECT_EQ(header_text("application/jsón"), "");
}

}  // namespace
}  // namespace vamoli::synology
