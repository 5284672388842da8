#pragma once
// The transfers of the updater: the feed as text and the package streamed into a file. Every URL
// of a redirect chain is checked against the transport rule before it is fetched. Blocking; run
// on a worker thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "framework/result.h"
#include "framework/update/feed.h"

namespace vamoli::fw::update {

struct TransferOptions {
  Transport transport = Transport::HttpsOnly;
  std::string user_agent;
};

// The body of a 200 answer, at most cap bytes. Errors are reasons for the log.
Result<std::string> fetch_text(const std::string& url, std::size_t cap, const TransferOptions& options);

struct DownloadSink {
  // Once the answer's head has arrived: the announced length, when there is one.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  // Each block of the body, in order; false stops the download.
  std::function<bool(const unsigned char* data, std::size_t size)> block;
};

// Streams the body of a 200 answer to sink; refuses bodies above cap. Answers the byte count.
Result<std::uint64_t> download(const std::string& url, std::uint64_t cap, const TransferOptions& options,
                               const DownloadSink& sink);

}  // namespace vamoli::fw::update
