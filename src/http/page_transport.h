#pragma once
// The client under the page's HTTP plugin: one long-lived client of the http layer (connections
// pooled between the page's requests, the system's proxy, a 15 s connect time-out, certificates
// always verified), adapted to the framework's transport interface.

#include "framework/http_transport.h"

namespace vamoli::http {

fw::HttpTransport page_http_transport();

}  // namespace vamoli::http
