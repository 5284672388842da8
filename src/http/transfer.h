#pragma once
// One hop of a request on a libcurl easy handle: options, callbacks and the outcome. Internal to
// the http module; client.cpp drives the hops (redirects, the deadline, the handle pool).

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>

#include "http/client.h"

namespace vamoli::http {

struct Hop {
  std::string url;
  std::string method;
  bool with_body = false;
  bool drop_credentials = false;  // the chain has left the first origin
  const Headers* headers = nullptr;  // this hop's headers in place of the request's (a hop rule's)
  bool follow_redirects = false;
  std::optional<std::chrono::milliseconds> timeout;  // what is left of the request's time-out
};

struct HopOutcome {
  CURLcode code = CURLE_OK;
  long os_errno = 0;
  long connect_code = 0;
  bool through_proxy = false;
  bool request_sent = false;
  bool stopped_at_head = false;  // head_only: the transfer was cut on purpose
  bool aborted = false;          // a callback or the cancel flag stopped it
  bool redirect = false;         // a redirect that the policy may follow; location is set
  std::string location;
  std::string error_text;
  Response response;             // status and headers are set as soon as the head arrived
};

// Runs one hop on a handle that was reset; the handle keeps its pooled connections.
HopOutcome run_hop(CURL* handle, const ClientOptions& options, const std::string& ca_blob, const Request& request,
                   const Hop& hop);

}  // namespace vamoli::http
