// Many transfers at once on one libcurl multi handle, driven by a thread of its own: connections are kept
// and reused between transfers, and HTTP/2 streams share one connection where the server offers it. Used
// for bulk downloads (game files); single requests go through Client.
#pragma once

#include <memory>

#include "core/http.hpp"
#include "util/async.hpp"

namespace qv::http {

class MultiClient {
 public:
  // The same options as the shared client (user agent, CA bundle, connect and stall limits, redirects).
  explicit MultiClient(ClientOptions options);
  // Waits for the driving thread; transfers still running are ended as transport failures.
  ~MultiClient();
  MultiClient(const MultiClient&) = delete;
  MultiClient& operator=(const MultiClient&) = delete;

  // Sends a GET without a body. Redirects are followed within the same scheme or from http to https,
  // never from https to http. The answer as Client::send gives it.
  async::Task<Outcome> send(Request request);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace qv::http
