// The connections of the process: one libcurl multi handle driven by a thread of its own, on which every
// single request runs (the shared HTTP client's, the streamed downloads'). A connection stays open after its
// transfer and the next transfer to the same address takes it (several at once share one HTTP/2 connection
// where the server offers it); DNS answers and TLS sessions are kept as well. Transfers are prepared by the
// caller as plain easy handles; libcurl reuses a connection only for a transfer with the same address and
// TLS settings (CA bundle included).
#pragma once

#include <curl/curl.h>

#include <functional>
#include <memory>

namespace qv::http {

class Engine {
 public:
  Engine();
  // Ends the thread; transfers still running end with CURLE_ABORTED_BY_CALLBACK.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The process-wide engine, started on first use and never ended.
  static Engine& process();

  // Runs a prepared easy handle on the engine's thread and calls `done` there with its result once the
  // handle has left the engine; the handle stays the caller's, who must keep it alive until then.
  void start(CURL* easy, std::function<void(CURLcode)> done);
  // The same, waiting on the calling thread for the result. Never called from within a transfer's callback.
  CURLcode perform(CURL* easy);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::http
