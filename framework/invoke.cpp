/*
 * Passes a program command to its handler and words the errors for an unknown command and a bad
 * channel argument.
 */
#include "framework/invoke.h"

#include "framework/text.h"

namespace vamoli::fw {

void route_invoke(const InvokeHandler& handler, InvokeRequest& request) {
  // Copied first, because the handler may move either out of the request.
  auto responder = request.responder;
  auto name = request.command;
  if (!handler || !handler(request)) responder->reject(fill("Command {} not found", {name}));
}

std::string invalid_channel_text(const Json& value) {
  return "invalid channel value `" + json_prefix(value) + "`, expected a string in the `" + std::string(kChannelPrefix) +
         "ID` format";
}

}  // namespace vamoli::fw
