/*
 * Signs in to and out of a NAS, lists its folders and searches them for images by file stem, all
 * over HTTP. An operation opens a session, describes its request as an ApiRequest, and sends it
 * through exchange, which builds the HTTP request and returns the raw body. Where the answer
 * matters, call also decodes that body into JSON data; sign-out and search clean-up use exchange
 * directly because their outcome is dropped. The session id is not stored here: login returns it
 * and the caller passes it back in. Failures travel upward as an Error holding the text to show.
 */
#include "synology/nas.h"

#include <glib.h>

#include <thread>

#include "framework/text.h"
#include "synology/exchange.h"

namespace vamoli::synology {

namespace {

constexpr std::string_view kApplicationFolder = "app.vamoligraduella.uploader";
constexpr auto kPollWait = std::chrono::milliseconds(700);
constexpr int kMaxPolls = 60;

// Joins the pairs in their given order, so (a, 1) and (b, 2) become a=1&b=2, and an empty list
// becomes an empty string. Only values are escaped; keys are written as they are and must need no
// escaping.
std::string encode_params(const Params& params) {
  std::string out;
  for (const auto& [key, value] : params) {
    if (!out.empty()) out += '&';
    out += key;
    out += '=';
    out += http::url_encode(value);
  }
  return out;
}

// The client and the base URL of one call, in this order: a client that cannot be built is
// reported before a bad host.
struct Session {
  std::shared_ptr<http::Client> client;
  std::string base_url;
};

Result<Session> open_session(const Environment& env, const Connection& nas) {
  auto client = syno_http_client(env, nas.allow_invalid_cert);
  if (!client) return Error{client.error().message};
  auto base = syno_base_url(nas.host, nas.port, nas.https);
  if (!base) return Error{base.error().message};
  return Session{std::move(*client), std::move(*base)};
}

// One request whose answer is needed: a transport failure and a reply that does not decode both
// come back as an Error. The connect_message is a template whose {} receives the transport's
// detail.
Result<Json> call(const Environment& env, Session& session, const ApiRequest& api, std::string_view connect_message) {
  auto body = exchange(env, *session.client, session.base_url, api, connect_message);
  if (!body) return Error{body.error().message};
  return decode_syno_response(*body);
}

}  // namespace

// Only computes the path; the folder is not created here. GLib owns the returned string, and the
// path takes a copy.
std::filesystem::path default_cache_root() {
  return std::filesystem::path(g_get_user_cache_dir()) / std::string(kApplicationFolder);
}

Environment default_environment(fw::AssetScope* scope) {
  Environment env;
  env.make_client = [](const http::ClientOptions& options) { return http::Client::create(options); };
  env.wait_between_polls = [] { std::this_thread::sleep_for(kPollWait); };
  env.cache_root = default_cache_root();
  env.scope = scope;
  return env;
}

Result<std::shared_ptr<http::Client>> syno_http_client(const Environment& env, bool allow_invalid_cert) {
  http::ClientOptions options;
  // NAS units commonly carry self-signed certificates; the user chooses to accept them.
  options.certificates = allow_invalid_cert ? http::CertificateCheck::AcceptInvalid : http::CertificateCheck::Verify;
  auto client = env.make_client(options);
  if (!client) return Error{fill("Falha ao preparar conexão Synology: {}", {client.error().message})};
  return std::move(*client);
}

// POST parameters travel in the body and the others in the query string. The slash is added here,
// so base_url must not end with one. A GET without parameters still ends in a question mark.
http::Request build_request(const std::string& base_url, const ApiRequest& api, std::chrono::milliseconds timeout) {
  http::Request request;
  request.url = base_url + "/" + std::string(api.target);
  request.timeout = timeout;
  if (api.verb == Verb::Post) {
    request.method = "POST";
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = encode_params(api.params);
  } else {
    // Appended in two steps: GCC 12 warns falsely (-Wrestrict) on "?" + string at -O2.
    request.url.push_back('?');
    request.url += encode_params(api.params);
  }
  return request;
}

// Returns the body without interpreting it, and this function does not look at the HTTP status
// either. The callback holds a reference to a local flag, which works because perform has finished
// before the flag goes out of scope.
Result<std::string> exchange(const Environment& env, http::Client& client, const std::string& base_url,
                             const ApiRequest& api, std::string_view connect_message) {
  auto request = build_request(base_url, api, env.request_timeout);
  bool head_received = false;
  request.on_headers = [&head_received](long, const http::Headers&) {
    head_received = true;
    return true;
  };
  auto result = client.perform(request);
  if (!result) {
    // Once headers have arrived the NAS was reached, so a message saying the connection failed
    // would mislead; the bare detail is returned instead.
    if (head_received) return Error{result.error().detail};
    return Error{fill(connect_message, {result.error().detail})};
  }
  return std::move(result.response().body);
}

// The answer is the session id as a JSON string. A reply that decodes but has no string under sid
// counts as a failed login, so the caller never receives an empty or non-text session.
lib::Answer login(const Environment& env, const Connection& nas, std::string_view account, std::string_view password) {
  auto session = open_session(env, nas);
  if (!session) return Error{session.error().message};
  auto data = call(env, *session, login_request(account, password), "Não foi possível conectar ao Synology: {}");
  if (!data) return Error{data.error().message};
  if (data->is_object()) {
    auto sid = data->find("sid");
    if (sid != data->end() && sid->is_string()) return *sid;
  }
  return Error{"O Synology não devolveu uma sessão válida."};
}

// Fails only when the session cannot be opened; otherwise the answer is null, even if the request
// itself fails.
lib::Answer logout(const Environment& env, const Connection& nas, std::string_view sid) {
  auto session = open_session(env, nas);
  if (!session) return Error{session.error().message};
  // Signing out is best effort: the page forgets the session whatever the NAS answers.
  (void)exchange(env, *session->client, session->base_url, logout_request(sid), "{}");
  return Json(nullptr);
}

lib::Answer list_folders(const Environment& env, const Connection& nas, std::string_view sid,
                         const std::optional<std::string>& path) {
  auto session = open_session(env, nas);
  if (!session) return Error{session.error().message};
  // A missing path and an empty one mean the same: list the shares, the top level of the NAS.
  auto request = !path || path->empty() ? list_shares_request(sid) : list_folder_request(sid, *path);
  auto data = call(env, *session, request, "Falha ao listar pastas do Synology: {}");
  if (!data) return Error{data.error().message};
  return serialize_folders(folders_of_listing(*data));
}

// Searches the folders one at a time: start a task, poll it, then clean it up. Matches from every
// folder gather in one SearchResults, and an error in any folder discards those already found.
lib::Answer find_by_stems(const Environment& env, const Connection& nas, std::string_view sid,
                          const std::vector<std::string>& folders, const std::vector<std::string>& stems) {
  // With nothing to look for, the answer is an empty array before any client is built, so a bad
  // host goes unreported in that case.
  if (stems.empty() || folders.empty()) return Json::array();
  SearchResults results(stems);
  auto session = open_session(env, nas);
  if (!session) return Error{session.error().message};

  for (const auto& folder : folders) {
    auto started = call(env, *session, search_start_request(sid, folder, results.pattern()),
                        "Falha ao buscar no Synology: {}");
    if (!started) return Error{started.error().message};
    // Points into started, as does task_id below, so started must stay alive and unchanged until
    // the clean-up request is built.
    const Json* task = nullptr;
    if (started->is_object()) {
      auto it = started->find("taskid");
      if (it != started->end() && it->is_string()) task = &*it;
    }
    if (task == nullptr) continue;  // nothing to search or clean in this folder
    const auto& task_id = task->get_ref<const std::string&>();

    // Bounds the time spent on one folder: with the default 700 ms wait, 60 polls add at most 42 s
    // of waiting, plus the requests themselves. When the limit is reached, the matches gathered so
    // far are kept and the task is still cleaned.
    for (int poll = 1; poll <= kMaxPolls; ++poll) {
      // A failed poll fails the whole search; its task is left to the NAS to expire.
      auto page = call(env, *session, search_list_request(sid, task_id), "Falha ao ler resultados do Synology: {}");
      if (!page) return Error{page.error().message};
      // The page is added before the finished check, since the page that reports the end can carry
      // matches too. Finishing also skips the wait.
      results.add_page(*page);
      if (search_finished(*page)) break;
      env.wait_between_polls();
    }
    (void)exchange(env, *session->client, session->base_url, search_clean_request(sid, task_id), "{}");
  }
  return images::serialize_image_matches(results.take_sorted());
}

}  // namespace vamoli::synology
