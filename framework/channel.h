#pragma once
// A progress channel: the page creates it, passes its handle as a command argument, and the body
// sends JSON records through it while it runs. Records reach the page in the order they were sent
// and before the command's own result.

#include <functional>
#include <memory>

#include "framework/json.h"
#include "framework/result.h"

namespace vamoli::fw {

class Channel {
 public:
  virtual ~Channel() = default;
  // Any thread.
  virtual void send(Json record) = 0;
};

// The page serialises a channel object as this prefix followed by its id.
inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// Turns a channel argument into a channel, or gives the channel type's own refusal text.
using ChannelResolver = std::function<Result<std::shared_ptr<Channel>>(const Json& value)>;

// The refusal text of a value that is not a channel handle.
std::string invalid_channel_text(const Json& value);

}  // namespace vamoli::fw
