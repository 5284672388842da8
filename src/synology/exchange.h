#pragma once
// One request to the NAS and its answer, shared by the operations of this module.

#include <string>
#include <string_view>

#include "http/client.h"
#include "synology/api.h"
#include "synology/nas.h"

namespace vamoli::synology {

// The URL, and for a POST the form body, of a request.
http::Request build_request(const std::string& base_url, const ApiRequest& api, std::chrono::milliseconds timeout);

// Sends the request and reads the whole body. A failure before the answer's head is answered
// with connect_message and the client's text; a failure while reading the body with the
// client's text alone. The HTTP status is not looked at: the DSM reports errors in the body.
Result<std::string> exchange(const Environment& env, http::Client& client, const std::string& base_url,
                             const ApiRequest& api, std::string_view connect_message);

}  // namespace vamoli::synology
