#pragma once
// Owners for C handles: every handle gets one as soon as it is created.
//   using CurlEasy = std::unique_ptr<CURL, Freer<&curl_easy_cleanup>>;

#include <memory>

namespace vamoli {

template <auto Free>
struct Freer {
  void operator()(auto* p) const noexcept { Free(p); }
};

}  // namespace vamoli
