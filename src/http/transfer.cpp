/*
 * Runs a single request and response on a curl handle supplied by the caller and reports it as a
 * HopOutcome. run_hop sets the options, performs the transfer and reads the figures back, while
 * the callbacks fill the same outcome through a State on its stack. A callback ends a transfer by
 * returning a value libcurl treats as failure, after setting the flag that says why. Redirects are
 * only recorded, for the caller to act on. A process-wide stop flag is checked together with the
 * request's own cancel flag.
 */
#include "http/transfer.h"

#include "framework/owners.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vamoli::http {

namespace {

using CurlList = std::unique_ptr<curl_slist, Freer<&curl_slist_free_all>>;

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Other 3xx answers, such as 304, are handed to the caller as ordinary responses.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The floor of 1 matters because libcurl reads 0 as "no limit given": a remaining budget of 0 or
// -5 ms becomes 1 ms and expires at once instead of lifting the limit.
long clamp_ms(std::chrono::milliseconds ms) {
  return ms.count() > LONG_MAX ? LONG_MAX : static_cast<long>(std::max<std::int64_t>(ms.count(), 1));
}

// Nothing here sets this back to false, so transfers started after the stop end as well.
std::atomic<bool> g_stopping{false};

// Holds references only, so the request, hop and outcome must stay alive until curl_easy_perform
// has returned.
struct State {
  const Request& request;
  const Hop& hop;
  HopOutcome& out;
  std::size_t body_offset = 0;
  // Set when a blank line ends a head with status 200 or above. Until then the status may belong
  // to an interim 1xx head.
  bool head_done = false;

  bool cancelled() const {
    // Relaxed order is enough, since the flag stands alone and publishes no other data.
    return g_stopping.load(std::memory_order_relaxed) || (request.cancel != nullptr && request.cancel->load());
  }
};

// The line must not be empty, as front() is read at once; on_header makes sure of that.
// "Content-Type:  text/html " is stored as "content-type" and "text/html", and a line without a
// colon is ignored.
void add_header_line(Headers& headers, std::string_view line) {
  if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
    // An obsolete folded continuation of the previous header's value.
    auto start = line.find_first_not_of(" \t");
    headers.back().second += ' ';
    headers.back().second.append(line.substr(start == std::string_view::npos ? line.size() : start));
    return;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  auto value = line.substr(colon + 1);
  auto first = value.find_first_not_of(" \t");
  value = first == std::string_view::npos ? std::string_view{} : value.substr(first);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  headers.emplace_back(lower(line.substr(0, colon)), std::string(value));
}

// libcurl hands every header line here, the status line and the blank line that ends a head
// included; 1xx heads and the proxy's CONNECT answer (suppressed) come before the final one.
size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
  auto& s = *static_cast<State*>(user);
  const size_t n = size * count;
  // An exception must not travel through libcurl's C code, and this function is noexcept, so
  // whatever a caller's callback throws becomes an abort.
  try {
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    auto& response = s.out.response;
    // A status line opens a new head, so headers of an earlier interim head are dropped. In
    // "HTTP/1.1 404 Not Found" the first space is at 8, the three characters from 9 give 404, and
    // the text after the space at 12 is the reason.
    if (line.starts_with("HTTP/")) {
      auto space = line.find(' ');
      response.status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
      auto reason = space == std::string_view::npos ? std::string_view::npos : line.find(' ', space + 1);
      response.status_text = reason == std::string_view::npos ? std::string() : std::string(line.substr(reason + 1));
      response.headers.clear();
      return n;
    }
    if (!line.empty()) {
      add_header_line(response.headers, line);
      return n;
    }
    if (response.status < 200) return n;  // an interim head; the final one follows
    s.head_done = true;
    // A redirect to follow skips the caller's head callbacks, and returning n lets its body drain.
    // Without a Location header there is nowhere to go, so it is delivered like any other
    // response.
    if (s.hop.follow_redirects && is_redirect(response.status)) {
      if (auto location = response.header("location")) {
        s.out.redirect = true;
        s.out.location = *location;
        return n;
      }
    }
    // on_headers is asked first; if it refuses, on_head is not called. Returning 0 for a non-empty
    // line makes libcurl fail the transfer.
    if ((s.request.on_headers && !s.request.on_headers(response.status, response.headers)) ||
        (s.request.on_head && !s.request.on_head(response))) {
      s.out.aborted = true;
      return 0;
    }
    if (s.request.head_only) {
      s.out.stopped_at_head = true;
      return 0;  // libcurl stops with CURLE_WRITE_ERROR; the outcome knows it was on purpose
    }
    return n;
  } catch (...) {
    s.out.aborted = true;
    return 0;
  }
}

size_t on_write(char* data, size_t size, size_t count, void* user) noexcept {
  auto& s = *static_cast<State*>(user);
  const size_t n = size * count;
  if (s.out.redirect) return n;  // the body of a redirect that is followed is dropped
  // The flag is checked for each chunk, so a fast download stops without waiting for the next
  // progress call.
  if (s.cancelled()) {
    s.out.aborted = true;
    return 0;
  }
  try {
    if (s.request.on_body) {
      if (s.request.on_body(std::string_view(data, n))) return n;
      s.out.aborted = true;
      return 0;
    }
    s.out.response.body.append(data, n);
    return n;
  } catch (...) {
    s.out.aborted = true;
    return 0;
  }
}

size_t on_read(char* buffer, size_t size, size_t count, void* user) noexcept {
  auto& s = *static_cast<State*>(user);
  if (s.cancelled()) {
    s.out.aborted = true;
    // Returning 0 would mean the end of the body, and the server could take a cut upload for a
    // whole one; the abort code breaks the transfer instead.
    return CURL_READFUNC_ABORT;
  }
  try {
    return s.request.body_reader(buffer, size * count);
  } catch (...) {
    s.out.aborted = true;
    return CURL_READFUNC_ABORT;
  }
}

// libcurl calls this about once a second even when no data moves, which is how a cancel reaches a
// transfer whose peer is silent.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) noexcept {
  auto& s = *static_cast<State*>(user);
  if (s.cancelled()) {
    s.out.aborted = true;
    return 1;
  }
  if (s.request.on_upload && ulnow > 0) {
    try {
      s.request.on_upload(static_cast<std::uint64_t>(ulnow), static_cast<std::uint64_t>(ultotal));
    } catch (...) {
      s.out.aborted = true;
      return 1;
    }
  }
  return 0;
}

// The name must be given in lower case, since only the stored names are lowered before comparing.
bool has_header(const Headers& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return lower(h.first) == name; });
}

// The caller's headers; the layer owns the framing, and credentials stay with their origin.
CurlList build_headers(const Request& request, const Hop& hop) {
  curl_slist* list = nullptr;
  auto append = [&list](const std::string& line) {
    // curl_slist_append copies the line and returns null on failure, leaving the old list intact,
    // so the pointer is replaced only on success.
    if (auto* next = curl_slist_append(list, line.c_str())) list = next;
  };
  // Headers of the hop replace the request's own entirely; the two are not merged.
  for (const auto& [name, value] : hop.headers != nullptr ? *hop.headers : request.headers) {
    auto key = lower(name);
    // The body length is set in set_method_and_body, and a caller's own framing header could
    // contradict it.
    if (key == "content-length" || key == "transfer-encoding") continue;
    if (hop.drop_credentials && (key == "authorization" || key == "cookie")) continue;
    // "Name:" would remove the header in libcurl; "Name;" sends it with an empty value.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  // For a POST libcurl would add a form content type by itself; the bare name prevents that when
  // the caller gave none.
  if (hop.with_body && !has_header(hop.headers != nullptr ? *hop.headers : request.headers, "content-type"))
    append("Content-Type:");
  // Keeps libcurl from sending "Expect: 100-continue" and pausing for the answer before a larger
  // body.
  append("Expect:");
  return CurlList(list);
}

// Only tells whether a proxy variable applies; libcurl reads the variables itself. Upper-case
// HTTP_PROXY is missing because libcurl ignores it too.
bool environment_proxy_set(std::string_view url) {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  if (url.starts_with("https:") && (set("https_proxy") || set("HTTPS_PROXY"))) return true;
  if (url.starts_with("http:") && set("http_proxy")) return true;
  return set("all_proxy") || set("ALL_PROXY");
}

void set_proxy(CURL* h, const ClientOptions& options, const Hop& hop, HopOutcome& out) {
  if (options.proxy == ProxyMode::None) {
    // An empty proxy also stops libcurl from reading the *_proxy variables.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    return;
  }
  if (auto proxy = system_proxy_for(hop.url)) {
    curl_easy_setopt(h, CURLOPT_PROXY, proxy->c_str());  // libcurl copies the text
    out.through_proxy = true;
    return;
  }
  // GIO said direct: libcurl still honours the *_proxy variables (and no_proxy) on its own.
  out.through_proxy = environment_proxy_set(hop.url);
}

void set_method_and_body(CURL* h, const Request& request, const Hop& hop, State& state) {
  const std::string& method = hop.method;
  if (!hop.with_body) {
    // With NOBODY libcurl sends HEAD and expects no body; merely renaming a GET would leave it
    // waiting for one.
    if (method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    else if (method == "GET") curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    else curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    return;
  }
  if (request.body_reader) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &on_read);
    curl_easy_setopt(h, CURLOPT_READDATA, &state);
    // A size of -1 means unknown, and HTTP/1.1 then sends the body in chunks.
    curl_off_t size = request.body_size ? static_cast<curl_off_t>(*request.body_size) : -1;
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, size);
  } else {
    // The explicit size lets the body hold zero bytes. libcurl does not copy the data, so the
    // request must outlive the transfer.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  }
  // A PUT or PATCH runs as a POST with only the method word exchanged.
  if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
}

void set_connection(CURL* h, const ClientOptions& options, const std::string& ca_blob) {
  // Without this libcurl may use signals for time-outs, which does not suit a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // libcurl must not follow redirects itself, or the caller could neither refuse a hop nor change
  // its headers.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // HTTP/2 is negotiated over TLS only; plain http stays on 1.1.
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, options.http1_only ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_2TLS);
  if (!options.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());
  if (options.connect_timeout.count() > 0)
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, clamp_ms(options.connect_timeout));
  if (options.max_idle.count() > 0) curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(options.max_idle.count()));
  if (options.decompress) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (options.certificates == CertificateCheck::AcceptInvalid) {
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  if (!ca_blob.empty()) {
    // NOCOPY makes libcurl keep the pointer, so ca_blob must live until the transfer ends.
    curl_blob blob{const_cast<char*>(ca_blob.data()), ca_blob.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
}

std::string version_text(long version) {
  switch (version) {
    case CURL_HTTP_VERSION_1_0: return "1.0";
    case CURL_HTTP_VERSION_1_1: return "1.1";
    case CURL_HTTP_VERSION_2_0: return "2";
    case CURL_HTTP_VERSION_3: return "3";
    default: return {};
  }
}

void read_info(CURL* h, HopOutcome& out) {
  auto& r = out.response;
  curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &out.os_errno);
  curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &out.connect_code);
  long version = 0;
  curl_easy_getinfo(h, CURLINFO_HTTP_VERSION, &version);
  r.http_version = version_text(version);
  char* url = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) r.url = url;
  curl_off_t t = 0;
  if (curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &t) == CURLE_OK) r.connect_time = std::chrono::microseconds(t);
  if (curl_easy_getinfo(h, CURLINFO_APPCONNECT_TIME_T, &t) == CURLE_OK) r.tls_time = std::chrono::microseconds(t);
  if (curl_easy_getinfo(h, CURLINFO_STARTTRANSFER_TIME_T, &t) == CURLE_OK) r.first_byte_time = std::chrono::microseconds(t);
  if (curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &t) == CURLE_OK) r.total_time = std::chrono::microseconds(t);
  long request_size = 0;
  curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &request_size);
  // Stays false when the connection failed before any request byte was issued.
  out.request_sent = request_size > 0;
  long connects = 0;
  curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects);
  // The count covers new connections made for this transfer, so zero means a pooled one served it.
  r.reused_connection = connects == 0;
}

}  // namespace

// Many options are set only when wanted, so the handle must arrive with defaults; a method or
// time-out left from an earlier hop would otherwise still apply. The call blocks until the
// transfer ends.
HopOutcome run_hop(CURL* h, const ClientOptions& options, const std::string& ca_blob, const Request& request,
                   const Hop& hop) {
  HopOutcome out;
  State state{request, hop, out};
  char error_buffer[CURL_ERROR_SIZE] = {};

  set_connection(h, options, ca_blob);
  set_proxy(h, options, hop, out);
  curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  if (hop.timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, clamp_ms(*hop.timeout));
  // Both values are needed: a limit without a period, or the reverse, leaves stall detection off.
  if (request.low_speed_bytes > 0 && request.low_speed_time.count() > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::min<std::uint64_t>(request.low_speed_bytes, LONG_MAX)));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.low_speed_time.count()));
  }
  // The list has to stay alive through curl_easy_perform, because libcurl keeps only the pointer.
  auto headers = build_headers(request, hop);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  set_method_and_body(h, request, hop, state);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
  // Progress calls are off by default; without this line on_progress would not run.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

  out.code = curl_easy_perform(h);
  read_info(h, out);
  out.error_text = error_buffer;
  // A failure after only an interim head, say 100, must not be reported as an answer with that
  // status.
  if (!state.head_done && out.code != CURLE_OK) out.response.status = 0;
  // The handle goes back to the pool: nothing of this call may stay pointed at.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  return out;
}

// Returns at once; running transfers notice the flag at their next callback.
void abort_all_transfers() { g_stopping = true; }

}  // namespace vamoli::http
