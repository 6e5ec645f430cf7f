#pragma once
// The installer's HTTP client (inside the assetpack package only): GET requests with a
// whole-request time-out, cancellation through a stop token, peer verification always on,
// and redirects followed by hand under the asset server's rules (at most four, never to
// another scheme, host or port).
//
// The body is streamed to the caller as it arrives; nothing is buffered beyond the
// transfer's own block.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>

#include "internal/base/error.h"

namespace assetpack {

// Where one GET delivers its final response.
struct HTTPSink {
  // Called once with the final status code and the announced body length (-1 when the
  // response announces none); an error aborts the request and is returned by `get`.
  std::function<base::Status(long status, std::int64_t length)> response;
  // Called with each block of the body. Returning false ends the body early (the request
  // still succeeds); an error aborts the request and is returned by `get`.
  std::function<base::Result<bool>(std::span<const std::uint8_t>)> body;
};

// One HTTP client for one installer run; it keeps its connections between requests.
// Used from one thread at a time.
class HTTPClient {
 public:
  // timeout bounds every request as a whole: redirects, headers and body.
  explicit HTTPClient(std::chrono::milliseconds timeout);
  ~HTTPClient();
  HTTPClient(const HTTPClient&) = delete;
  HTTPClient& operator=(const HTTPClient&) = delete;

  // GETs the address. A positive deadline shortens the time-out for this request only.
  // Transport failures read "Get \"url\": cause"; a fired token gives a Canceled error.
  base::Status get(std::stop_token stop, const std::string& url, const HTTPSink& sink,
                   std::chrono::milliseconds deadline = std::chrono::milliseconds(0));

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

inline constexpr int MaxRedirects = 4;

// The cancellation error of the installer.
base::Error canceledError();

}  // namespace assetpack
