#pragma once
// How a libcurl failure becomes an HttpError. Internal to the http module.

#include <string_view>

#include "http/client.h"

namespace vamoli::http {

struct CurlFailure {
  int code = 0;              // the CURLcode
  long os_errno = 0;         // CURLINFO_OS_ERRNO
  std::string_view message;  // libcurl's error buffer
  bool through_proxy = false;
  long connect_code = 0;     // the proxy's answer to CONNECT, 0 when none came
};

// The texts are our own: libcurl's error buffer names the host, the port and at times the whole
// URL, and a proxy URL may carry credentials, so only its certificate-problem reason is kept.
HttpError error_from_curl(const CurlFailure& failure);

}  // namespace vamoli::http
