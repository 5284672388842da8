#pragma once
// The FileStation web API as this client speaks it, without any I/O: the base URL and its host
// rule, the requests with their parameters in the order they are sent, the reply envelope with
// its error codes, the folder listing, the collection of search results and the names of the
// originals cache.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/json.h"
#include "framework/result.h"
#include "synology/image_match.h"

namespace vamoli::synology {

// "{scheme}://{host}:{port}/webapi", or "Host do Synology inválido." for a host that is empty,
// blank, 256 bytes or longer, or holds anything but ASCII letters, digits and - . : [ ].
Result<std::string> syno_base_url(std::string_view host, std::uint16_t port, bool https);

// The DSM envelope's data (null when absent), or the message of its error code.
Result<Json> decode_syno_response(std::string_view body);
std::string syno_error_text(std::int64_t code);

using Params = std::vector<std::pair<std::string, std::string>>;

enum class Verb { Get, Post };  // POST parameters are form-encoded, GET ones go in the query

struct ApiRequest {
  Verb verb = Verb::Get;
  std::string_view target;  // "auth.cgi" or "entry.cgi"
  Params params;            // in sent order
};

ApiRequest login_request(std::string_view account, std::string_view password);
ApiRequest logout_request(std::string_view sid);
ApiRequest list_shares_request(std::string_view sid);
ApiRequest list_folder_request(std::string_view sid, std::string_view folder);
ApiRequest search_start_request(std::string_view sid, std::string_view folder, std::string_view pattern);
ApiRequest search_list_request(std::string_view sid, std::string_view task);
ApiRequest search_clean_request(std::string_view sid, std::string_view task);
ApiRequest download_request(std::string_view sid, std::string_view path);

struct SynoFolder {
  std::string path;
  std::string name;
};

// The folders of a share or folder listing's data, sorted by lower-cased name (stable).
std::vector<SynoFolder> folders_of_listing(const Json& data);
Json serialize_folders(const std::vector<SynoFolder>& folders);

// Gathers the matches of one search over every folder and poll: each NAS path once.
class SearchResults {
 public:
  explicit SearchResults(const std::vector<std::string>& stems);
  // The blank-joined stems, as the NAS takes them.
  const std::string& pattern() const { return m_pattern; }
  // Takes the wanted image files of one page of results.
  void add_page(const Json& data);
  // Sorted by path, byte order.
  std::vector<ImageMatch> take_sorted();

 private:
  std::string m_pattern;
  std::set<std::string, std::less<>> m_wanted;
  std::set<std::string, std::less<>> m_seen_paths;
  std::vector<ImageMatch> m_matches;
};

// Only the boolean false means the search task is still running.
bool search_finished(const Json& data);

// Originals cache. djb2 over the UTF-8 bytes, 64 bits, wrapping.
std::uint64_t djb2(std::string_view text);
std::string hex(std::uint64_t value);  // lower case, no leading zeros
// The folder of one NAS account below the cache root.
std::filesystem::path syno_cache_path(const std::filesystem::path& cache_root, std::string_view key);
std::string account_key(std::string_view host, std::string_view account);  // "{host}\n{account}"
// "{djb2(host\naccount\npath)}_{last component of path}".
std::string original_file_name(std::string_view host, std::string_view account, std::string_view path);
// The file's path with its extension replaced by "part".
std::filesystem::path partial_path(const std::filesystem::path& file);

// The Content-Type as text; one with characters other than tab and visible ASCII counts as empty.
std::string header_text(std::string_view value);

}  // namespace vamoli::synology
