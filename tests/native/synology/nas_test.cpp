// The NAS client against the fake FileStation: requests as the NAS sees them, answers, errors,
// the search's polling and clean-up, and certificate checks.
#include "nas_fixture.h"

namespace vamoli::synology::testing {
namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// Six client calls make eight requests, because the search needs three: start, list and clean. The
// helper's sign-in is not among them, since it clears the log after itself.
TEST_F(NasTest, RequestsCarryTheirParametersInOrder) {
  auto sid = nas().sign_in();
  ASSERT_TRUE(login(env, at(), "admin", "segredo").ok());
  // No folder asks for the shares with list_share; a path asks for that folder's subfolders with
  // list.
  ASSERT_TRUE(list_folders(env, at(), sid, std::nullopt).ok());
  ASSERT_TRUE(list_folders(env, at(), sid, std::string("/photo")).ok());
  ASSERT_TRUE(find_by_stems(env, at(), sid, {"/photo/2024"}, {"IMG_0001", "img_0002"}).ok());
  ASSERT_TRUE(fetch_original(env, at(), "admin", sid, "/photo/2024/IMG_0001.jpg").ok());
  ASSERT_TRUE(logout(env, at(), sid).ok());

  auto log = nas().log();
  // Must stop the test on a mismatch, because the loop below uses the log's size to index wants.
  ASSERT_EQ(log.size(), 8u);
  // The id expected for the first search after SetUp's reset. The list and clean requests must
  // both repeat it.
  const std::string task = "FileStation_0001";
  struct Want {
    const char* method;
    const char* path;
    Params params;
  };
  // The session's position is part of the expectation: folder listings send _sid before the
  // method, while searches, downloads and sign-out send it last. Both stems travel in one pattern,
  // separated by a space.
  const Want wants[] = {
      {"POST", "/webapi/auth.cgi",
       {{"api", "SYNO.API.Auth"}, {"version", "6"}, {"method", "login"}, {"account", "admin"}, {"passwd", "segredo"},
        {"session", "FileStation"}, {"format", "sid"}}},
      {"GET", "/webapi/entry.cgi",
       {{"api", "SYNO.FileStation.List"}, {"version", "2"}, {"_sid", sid}, {"method", "list_share"}}},
      {"GET", "/webapi/entry.cgi",
       {{"api", "SYNO.FileStation.List"}, {"version", "2"}, {"_sid", sid}, {"method", "list"},
        {"folder_path", "/photo"}, {"filetype", "dir"}}},
      {"GET", "/webapi/entry.cgi",
       {{"api", "SYNO.FileStation.Search"}, {"version", "2"}, {"method", "start"}, {"folder_path", "/photo/2024"},
        {"pattern", "IMG_0001 img_0002"}, {"filetype", "file"}, {"_sid", sid}}},
      {"GET", "/webapi/entry.cgi",
       {{"api", "SYNO.FileStation.Search"}, {"version", "2"}, {"method", "list"}, {"taskid", task}, {"offset", "0"},
        {"limit", "5000"}, {"additional", "[\"size\"]"}, {"_sid", sid}}},
      {"GET", "/webapi/entry.cgi",
       {{"api", "SYNO.FileStation.Search"}, {"version", "2"}, {"method", "clean"}, {"taskid", task}, {"_sid", sid}}},
      {"GET", "/webapi/entry.cgi",
       {{"api", "SYNO.FileStation.Download"}, {"version", "2"}, {"method", "download"},
        {"path", "/photo/2024/IMG_0001.jpg"}, {"mode", "download"}, {"_sid", sid}}},
      {"POST", "/webapi/auth.cgi",
       {{"api", "SYNO.API.Auth"}, {"version", "6"}, {"method", "logout"}, {"session", "FileStation"}, {"_sid", sid}}},
  };
  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].method, wants[i].method);
    EXPECT_EQ(log[i].path, wants[i].path);
    // Compares whole vectors, so a missing, extra, repeated or reordered parameter fails.
    EXPECT_EQ(log[i].params, wants[i].params);
  }
}

TEST_F(NasTest, LoginAnswersTheSessionOrTheAccountsRefusal) {
  struct Case {
    const char* account;
    const char* password;
    const char* want;  // nullptr: a session id
  };
  // A wrong password and an unknown account give the same text, while a disabled account and one
  // that needs a second factor each have their own.
  const Case cases[] = {
      {"admin", "segredo", nullptr},
      {"admin", "errada", "Conta ou senha inválida."},
      {"ninguem", "x", "Conta ou senha inválida."},
      {"desativada", "x", "Conta desativada no DSM."},
      {"dupla", "x", "Verificação em duas etapas (2FA) exigida — não suportada aqui."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account);
    auto sid = login(env, at(), c.account, c.password);
    if (c.want == nullptr) {
      ASSERT_TRUE(sid.ok()) << sid.error().message;
      ASSERT_TRUE(sid->is_string());
      EXPECT_FALSE(sid->get<std::string>().empty());
    } else {
      EXPECT_EQ(message(sid), c.want);
    }
  }
  // A unit whose sign-in succeeds without a session.
  nas().fault({{"match", "/webapi/auth.cgi"}, {"action", "status"}, {"status", 200}, {"body", R"({"success":true,"data":{"sid":5}})"}});
  EXPECT_EQ(message(login(env, at(), "admin", "segredo")), "O Synology não devolveu uma sessão válida.");
}

TEST_F(NasTest, FailuresOfTheWayAnswerTheirOwnMessages) {
  auto sid = nas().sign_in();
  // The body is HTML, so it cannot be parsed as the NAS's JSON envelope. The checks compare just
  // the prefix, because a variable detail follows it.
  const Json proxy_page = {{"action", "status"}, {"status", 502}, {"contentType", "text/html"},
                           {"body", "<html><body><h1>502 Bad Gateway</h1></body></html>"}};
  // An HTML page from a proxy in front of the NAS.
  nas().fault(proxy_page);
  EXPECT_TRUE(message(login(env, at(), "admin", "segredo")).starts_with("Resposta inválida do Synology: "));
  // fault() gives a fault without a count a single use, so it has to be queued again before each
  // call.
  nas().fault(proxy_page);
  EXPECT_TRUE(message(list_folders(env, at(), sid, std::nullopt)).starts_with("Resposta inválida do Synology: "));
  nas().fault(proxy_page);
  EXPECT_TRUE(message(find_by_stems(env, at(), sid, {"/photo"}, {"IMG_0001"})).starts_with("Resposta inválida do Synology: "));

  // The session ran out on the NAS.
  nas().expire_sessions();
  // The session was valid until the line above, so this is the answer for an expired session, not
  // for a failed login.
  EXPECT_EQ(message(list_folders(env, at(), sid, std::string("/photo"))), "Sessão expirada. Reconecte ao Synology.");

  // Nothing listens: the command's own connection message with the client's text.
  Connection closed = at();
  closed.port = 1;
  struct Case {
    lib::Answer answer;
    const char* prefix;
  };
  // The calls run while this array is built, and each answer is checked later against its own
  // command's prefix. No connection is made, so the made-up session "s" is never judged.
  Case cases[] = {
      {login(env, closed, "admin", "segredo"), "Não foi possível conectar ao Synology: "},
      {list_folders(env, closed, "s", std::nullopt), "Falha ao listar pastas do Synology: "},
      {find_by_stems(env, closed, "s", {"/photo"}, {"IMG_0001"}), "Falha ao buscar no Synology: "},
      {fetch_original(env, closed, "admin", "s", "/photo/x.jpg"), "Falha ao baixar do Synology: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    auto text = message(c.answer);
    EXPECT_TRUE(text.starts_with(c.prefix)) << text;
    // A text longer than the prefix proves that the client's own explanation was appended.
    EXPECT_GT(text.size(), std::string(c.prefix).size());
  }
  // Signing out never fails on the network.
  EXPECT_EQ(message(logout(env, closed, "s")), "(ok) null");
}

TEST_F(NasTest, AStalledAnswerEndsAtTheRequestTimeOut) {
  // A hanging answer never completes, so only this limit can end the call. Half a second keeps the
  // test short.
  env.request_timeout = std::chrono::milliseconds(500);
  nas().fault({{"action", "hang"}});
  auto text = message(login(env, at(), "admin", "segredo"));
  // Login reports a time-out under the same prefix as a refused connection.
  EXPECT_TRUE(text.starts_with("Não foi possível conectar ao Synology: ")) << text;
}

TEST_F(NasTest, ABadHostIsRefusedBeforeAnyRequest) {
  Connection bad = at();
  // Both "/" and "@" have a meaning of their own in a URL, so a host containing them could change
  // where the request goes.
  bad.host = "nas/evil@x";
  // Logout is included on purpose: it ignores network failures, yet a malformed host must still be
  // reported.
  for (auto answer : {login(env, bad, "admin", "segredo"), logout(env, bad, "s"), list_folders(env, bad, "s", std::nullopt),
                      find_by_stems(env, bad, "s", {"/photo"}, {"x"}), fetch_original(env, bad, "admin", "s", "/p/x.jpg")})
    EXPECT_EQ(message(answer), "Host do Synology inválido.");
  // An empty search answers at once, whatever the host.
  EXPECT_EQ(message(find_by_stems(env, bad, "s", {}, {"x"})), "(ok) []");
  EXPECT_EQ(message(find_by_stems(env, bad, "s", {"/photo"}, {})), "(ok) []");
  // SetUp emptied the log and this test never signs in, so even one request reaching the HTTP
  // listener would show here.
  EXPECT_TRUE(nas().log().empty());
}

TEST_F(NasTest, ListsSharesOrOneFolderSortedByName) {
  auto sid = nas().sign_in();
  // An empty path counts as no path and lists the shares, just like nullopt.
  EXPECT_EQ(message(list_folders(env, at(), sid, std::string())),
            R"((ok) [{"path":"/backup","name":"backup"},{"path":"/photo","name":"photo"}])");
  // Five entries go in out of order and three come out: a.jpg is dropped because it is not a
  // folder, and "sem" because its path is empty. Alpha and alpha differ only in case and must both
  // survive, ahead of beta.
  nas().script({{"listings",
                 {{"/photo", Json::parse(R"([{"isdir":true,"name":"beta","path":"/photo/beta"},
                                              {"isdir":true,"name":"Alpha","path":"/photo/Alpha"},
                                              {"isdir":false,"name":"a.jpg","path":"/photo/a.jpg"},
                                              {"isdir":true,"name":"sem","path":""},
                                              {"isdir":true,"name":"alpha","path":"/photo/alpha"}])")}}}});
  EXPECT_EQ(message(list_folders(env, at(), sid, std::string("/photo"))),
            R"((ok) [{"path":"/photo/Alpha","name":"Alpha"},{"path":"/photo/alpha","name":"alpha"},)"
            R"({"path":"/photo/beta","name":"beta"}])");
  // A folder the NAS does not know is an error, not an empty list.
  EXPECT_EQ(message(list_folders(env, at(), sid, std::string("/nada"))), "Pasta ou arquivo não encontrado no NAS.");
}

}  // namespace
}  // namespace vamoli::synology::testing
