/*
 * Builds the requests for the NAS as plain data and interprets its replies, sending nothing
 * itself. A login yields the session id that the other requests carry as _sid; each reply body
 * goes through decode_syno_response, and the data it returns feeds the folder listing or
 * SearchResults. A search runs as start, repeated list, then clean, with SearchResults holding the
 * matches between polls until take_sorted hands them over. The cache names are pure functions of
 * host, account and path, so fetching and clearing reach the same folder without any stored index.
 */
#include "synology/api.h"

#include <algorithm>
#include <limits>

#include "framework/text.h"
#include "images/classify.h"

namespace vamoli::synology {

using images::is_image_ext;
using images::is_raw_ext;

namespace {

// Names from the NAS and stems from the page are JSON text, so valid UTF-8; anything else is
// repaired first.
std::string lower(std::string_view text) {
  // Should lowering still fail, the text is used as it came, so a name is never lost, only
  // compared with its case kept.
  return images::lower_utf8(images::lossy_utf8(text)).value_or(std::string(text));
}

}  // namespace

namespace {

constexpr std::string_view kCacheFolder = "vamoli-esteira-syno";

// Colon and brackets admit IPv6 literals such as [::1]. Leaving out "/", "@", "?" and "#" keeps a
// host from adding user info, a path or a query to the URL.
bool allowed_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == ':' || c == '[' || c == ']';
}

// True for empty text as well, since all_of holds on an empty range. syno_base_url needs that: its
// character check would let an empty host through for the same reason.
bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// The error code as the envelope carries it; -1 when it is missing or no 64-bit integer.
std::int64_t error_code(const Json& reply) {
  if (!reply.is_object()) return -1;
  auto error = reply.find("error");
  if (error == reply.end() || !error->is_object()) return -1;
  auto code = error->find("code");
  if (code == error->end()) return -1;
  // Unsigned comes first because is_number_integer is true for unsigned values too, and reading
  // one above the signed maximum as int64 would wrap to a negative code.
  if (code->is_number_unsigned()) {
    auto value = code->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return -1;
    return static_cast<std::int64_t>(value);
  }
  if (code->is_number_integer()) return code->get<std::int64_t>();
  return -1;
}

// The pointer refers into the given object and is valid only while that object lives unchanged. A
// non-object counts as having no members, so callers can chain lookups without checking types.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string string_member(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// The api and version pairs go in front of the caller's parameters, which keep their own order
// behind them.
ApiRequest entry(std::string_view api, Params params) {
  params.insert(params.begin(), {{"api", std::string(api)}, {"version", "2"}});
  return {Verb::Get, "entry.cgi", std::move(params)};
}

}  // namespace

Result<std::string> syno_base_url(std::string_view host, std::uint16_t port, bool https) {
  if (host.size() >= 256 || is_blank(host) || !std::all_of(host.begin(), host.end(), allowed_host_char))
    return Error{"Host do Synology inválido."};
  return std::string(https ? "https" : "http") + "://" + std::string(host) + ":" + std::to_string(port) + "/webapi";
}

std::string syno_error_text(std::int64_t code) {
  switch (code) {
    case 400: return "Conta ou senha inválida.";
    case 401: return "Conta desativada no DSM.";
    case 402: return "Sem permissão para acessar.";
    case 403: return "Verificação em duas etapas (2FA) exigida — não suportada aqui.";
    case 404: return "Código 2FA inválido.";
    case 105:
    case 106:
    case 107:
    case 119: return "Sessão expirada. Reconecte ao Synology.";
    case 408:
    case 409:
    case 410: return "Pasta ou arquivo não encontrado no NAS.";
    // Also reached by the -1 of error_code, so a reply without a usable code reads "Erro Synology
    // (código -1).".
    default: return fill("Erro Synology (código {}).", {std::to_string(code)});
  }
}

Result<Json> decode_syno_response(std::string_view body) {
  Json reply;
  try {
    reply = Json::parse(body);
  } catch (const Json::exception& e) {
    return Error{fill("Resposta inválida do Synology: {}", {e.what()})};
  }
  const Json* success = member(reply, "success");
  // Only the boolean true is success; a 1, a "true" or a reply that is no object falls through to
  // the error text. Success without data yields null, not an error.
  if (success != nullptr && success->is_boolean() && success->get<bool>()) {
    const Json* data = member(reply, "data");
    return data != nullptr ? *data : Json(nullptr);
  }
  return Error{syno_error_text(error_code(reply))};
}

// Sent as a POST so that account and password travel in the form body and not in the URL. The
// session name must match the one in logout_request.
ApiRequest login_request(std::string_view account, std::string_view password) {
  return {Verb::Post, "auth.cgi",
          {{"api", "SYNO.API.Auth"},
           {"version", "6"},
           {"method", "login"},
           {"account", std::string(account)},
           {"passwd", std::string(password)},
           {"session", "FileStation"},
           {"format", "sid"}}};
}

ApiRequest logout_request(std::string_view sid) {
  return {Verb::Post, "auth.cgi",
          {{"api", "SYNO.API.Auth"},
           {"version", "6"},
           {"method", "logout"},
           {"session", "FileStation"},
           {"_sid", std::string(sid)}}};
}

ApiRequest list_shares_request(std::string_view sid) {
  return entry("SYNO.FileStation.List", {{"_sid", std::string(sid)}, {"method", "list_share"}});
}

ApiRequest list_folder_request(std::string_view sid, std::string_view folder) {
  return entry("SYNO.FileStation.List", {{"_sid", std::string(sid)},
                                         {"method", "list"},
                                         {"folder_path", std::string(folder)},
                                         {"filetype", "dir"}});
}

ApiRequest search_start_request(std::string_view sid, std::string_view folder, std::string_view pattern) {
  return entry("SYNO.FileStation.Search", {{"method", "start"},
                                           {"folder_path", std::string(folder)},
                                           {"pattern", std::string(pattern)},
                                           {"filetype", "file"},
                                           {"_sid", std::string(sid)}});
}

// Each poll asks again from offset 0, so a later page repeats earlier files and SearchResults has
// to drop the duplicates. The size that add_page reads is requested through "additional", whose
// value is a JSON array written as text.
ApiRequest search_list_request(std::string_view sid, std::string_view task) {
  return entry("SYNO.FileStation.Search", {{"method", "list"},
                                           {"taskid", std::string(task)},
                                           {"offset", "0"},
                                           {"limit", "5000"},
                                           {"additional", "[\"size\"]"},
                                           {"_sid", std::string(sid)}});
}

ApiRequest search_clean_request(std::string_view sid, std::string_view task) {
  return entry("SYNO.FileStation.Search",
               {{"method", "clean"}, {"taskid", std::string(task)}, {"_sid", std::string(sid)}});
}

ApiRequest download_request(std::string_view sid, std::string_view path) {
  return entry("SYNO.FileStation.Download",
               {{"method", "download"}, {"path", std::string(path)}, {"mode", "download"}, {"_sid", std::string(sid)}});
}

// A share listing carries its items under "shares", a folder listing under "files". Items that are
// not marked as folders or have no path are skipped; one without a name stays, with an empty name
// that sorts first.
std::vector<SynoFolder> folders_of_listing(const Json& data) {
  const Json* items = member(data, "shares");
  if (items == nullptr) items = member(data, "files");
  std::vector<std::pair<std::string, SynoFolder>> keyed;
  if (items != nullptr && items->is_array()) {
    for (const auto& item : *items) {
      const Json* isdir = member(item, "isdir");
      if (isdir == nullptr || !isdir->is_boolean() || !isdir->get<bool>()) continue;
      std::string path = string_member(item, "path");
      if (path.empty()) continue;
      std::string name = string_member(item, "name");
      // The key is computed once per item, before the name is moved away, so the sort need not
      // lower both names at each comparison.
      std::string key = lower(name);
      keyed.emplace_back(std::move(key), SynoFolder{std::move(path), std::move(name)});
    }
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<SynoFolder> out;
  out.reserve(keyed.size());
  for (auto& [key, folder] : keyed) out.push_back(std::move(folder));
  return out;
}

Json serialize_folders(const std::vector<SynoFolder>& folders) {
  Json out = Json::array();
  for (const auto& f : folders) out.push_back(Json{{"path", f.path}, {"name", f.name}});
  return out;
}

// Stems "IMG_1" and "IMG_2" give the pattern "IMG_1 IMG_2" and the wanted set {"img_1", "img_2"}:
// the NAS gets the original spelling, the local comparison the lowered one.
SearchResults::SearchResults(const std::vector<std::string>& stems) {
  for (std::size_t i = 0; i < stems.size(); ++i) {
    if (i > 0) m_pattern += ' ';
    m_pattern += stems[i];
    m_wanted.insert(lower(stems[i]));
  }
}

void SearchResults::add_page(const Json& data) {
  const Json* files = member(data, "files");
  if (files == nullptr || !files->is_array()) return;
  for (const auto& file : *files) {
    const Json* path = member(file, "path");
    if (path == nullptr || !path->is_string()) continue;
    std::string name = string_member(file, "name");
    // The last dot splits, so "a.b.CR2" has stem "a.b" and extension "CR2". Without a dot the
    // extension stays empty and the file is dropped below. Both views point into name, which must
    // stay unchanged until they are used.
    auto dot = name.rfind('.');
    std::string_view stem = name, ext;
    if (dot != std::string::npos) {
      stem = std::string_view(name).substr(0, dot);
      ext = std::string_view(name).substr(dot + 1);
    }
    if (!is_image_ext(ext)) continue;
    std::string lowered_stem = lower(stem);
    // The whole stem must match, whatever the NAS pattern let through: with only "img_1" wanted,
    // "IMG_10.jpg" is dropped.
    if (!m_wanted.contains(lowered_stem)) continue;
    const auto& path_text = path->get_ref<const std::string&>();
    if (!m_seen_paths.insert(path_text).second) continue;
    // A missing size, or one that is no unsigned number, is reported as 0 and does not cost the
    // match.
    std::uint64_t size = 0;
    if (const Json* additional = member(file, "additional")) {
      const Json* value = member(*additional, "size");
      if (value != nullptr && value->is_number_unsigned()) size = value->get<std::uint64_t>();
    }
    m_matches.push_back({path_text, std::move(lowered_stem), lower(ext), is_raw_ext(ext), size});
  }
}

// Call once, after the last page. The matches are moved out but the seen paths stay, so adding the
// same page again would yield nothing.
std::vector<ImageMatch> SearchResults::take_sorted() {
  std::stable_sort(m_matches.begin(), m_matches.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return std::move(m_matches);
}

// A missing or malformed flag counts as finished, so that a caller polling on this result does not
// wait for an end that is never announced.
bool search_finished(const Json& data) {
  const Json* finished = member(data, "finished");
  return finished == nullptr || !finished->is_boolean() || finished->get<bool>();
}

std::uint64_t djb2(std::string_view text) {
  std::uint64_t hash = 5381;
  // Reading bytes as unsigned keeps those above 0x7F from being added as negative numbers. "a"
  // gives 5381 * 33 + 97 = 177670, which hex writes as "2b606". Changing the result would orphan
  // the files already cached.
  for (unsigned char byte : text) hash = hash * 33 + byte;
  return hash;
}

std::string hex(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // The loop body runs before the test so that 0 becomes "0" and not an empty string.
  do {
    out.insert(out.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return out;
}

// The newline keeps the parts apart: "ab" with "c" and "a" with "bc" would otherwise share one
// key.
std::string account_key(std::string_view host, std::string_view account) {
  return std::string(host) + "\n" + std::string(account);
}

// The key is hashed as spelled, so "NAS" and "nas" as host lead to different folders.
std::filesystem::path syno_cache_path(const std::filesystem::path& cache_root, std::string_view key) {
  return cache_root / kCacheFolder / hex(djb2(key));
}

// Hashing the whole path keeps equally named files of different NAS folders apart. Cutting at both
// kinds of slash leaves a single path component, and the kept name preserves the extension.
std::string original_file_name(std::string_view host, std::string_view account, std::string_view path) {
  auto cut = path.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return hex(djb2(account_key(host, account) + "\n" + std::string(path))) + "_" + std::string(name);
}

std::filesystem::path partial_path(const std::filesystem::path& file) {
  // The file names of the cache always begin with the hash, so the last dot starts the extension.
  std::string name = file.filename().string();
  // "2b606_IMG.CR2" becomes "2b606_IMG.part", beside the final file so that the closing rename
  // stays within one folder. IMG.CR2 and IMG.JPG do not collide, because the hash covers the
  // extension.
  auto dot = name.rfind('.');
  return file.parent_path() / ((dot == std::string::npos ? name : name.substr(0, dot)) + ".part");
}

std::string header_text(std::string_view value) {
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return {};
  }
  return std::string(value);
}

}  // namespace vamoli::synology
