/*
 * Runs GET requests for coroutines on a private libcurl multi handle driven by its own thread.
 * send wraps the request in a Job, queues it under the mutex and wakes the thread. run drains the
 * queue, starts each job with start_job, drives libcurl, and passes each finished handle to
 * complete, which builds the Outcome. finish hands it back to the waiting coroutine through a
 * one-slot channel, posted on that coroutine's executor. Here libcurl follows redirects itself,
 * and destruction fails every queued and running job.
 */
#include "core/http_multi.hpp"

#include "core/http_body.hpp"
#include "core/http_limits.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace qv::http {

namespace {

namespace asio = boost::asio;
using Reply = asio::experimental::concurrent_channel<void(boost::system::error_code, Outcome)>;

// Everything one transfer needs until it ends. The write and header callbacks get this Job's
// address, so it lives behind a unique_ptr and keeps its place while running.
struct Job {
  Request request;
  std::shared_ptr<Reply> reply;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  Response response;
  detail::BodyBuffer body;
  char error[CURL_ERROR_SIZE] = {0};

  // complete removes the easy handle from the multi handle before the Job dies and this cleanup
  // runs.
  ~Job() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }
};

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* job = static_cast<Job*>(user);
  // The headers handed to take are the ones collected so far for the current hop.
  return job->body.take(std::string_view(data, size * n), job->response.headers) ? size * n : 0;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* job = static_cast<Job*>(user);
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    job->response.headers.clear();  // an interim answer or the next hop of a redirect
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // Only the first colon splits, and only leading spaces and tabs of the value are trimmed;
    // lines without a colon are dropped.
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    job->response.headers.push_back(Header{std::string(line.substr(0, colon)), std::string(value)});
  }
  return size * n;
}

}  // namespace

// The thread gets a raw pointer to this Impl and is joined in the destructor before the Impl can
// go.
struct MultiClient::Impl {
  ClientOptions options;
  CURLM* multi = nullptr;
  std::thread thread;

  std::mutex mu;
  // Filled by send under mu and emptied by run in one swap per loop.
  std::deque<std::unique_ptr<Job>> incoming;
  bool stopping = false;

  // The answer is handed to the channel on the awaiting task's executor, not on this thread: the channel
  // belongs to that executor's context, and once the answer is in, the task may end and its context go
  // away, so this thread must hold no reference to the channel by then.
  void finish(std::unique_ptr<Job> job, Outcome outcome) {
    // The reply is taken out before the Job is destroyed. The easy handle and header list are
    // freed on this thread, and only the posted handler keeps the channel.
    std::shared_ptr<Reply> reply = std::move(job->reply);
    job.reset();
    auto ex = reply->get_executor();
    asio::post(ex, [reply = std::move(reply), out = std::move(outcome)]() mutable {
      // With one slot, try_send stores the answer even if async_receive has not started waiting
      // yet.
      reply->try_send(boost::system::error_code{}, std::move(out));
    });
  }

  void start_job(std::unique_ptr<Job> job, std::vector<std::unique_ptr<Job>>& running) {
    const ClientOptions& o = options;
    CURL* c = curl_easy_init();
    if (!c) {
      finish(std::move(job), qv::unexpected(TransportError{"HTTP 요청을 준비할 수 없습니다"}));
      return;
    }
    job->easy = c;
    // The request's max_body wins; otherwise kMaxAnswerBytes applies.
    job->body.limit = job->request.max_body.value_or(kMaxAnswerBytes);
    for (const auto& h : job->request.headers)
      job->headers = curl_slist_append(job->headers, (h.name + ": " + h.value).c_str());
    // "Expect:" with no value stops the 100-continue round trip.
    job->headers = curl_slist_append(job->headers, "Expect:");
    const bool https = job->request.url.size() >= 8 &&
                       std::equal(job->request.url.begin(), job->request.url.begin() + 8, "https://",
                                  [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    curl_easy_setopt(c, CURLOPT_URL, job->request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PRIVATE, job.get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, job->error);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    // libcurl follows up to max_redirects itself. on_header clears the headers at each new status
    // line, so the response carries only the last hop's.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(o.max_redirects));
    curl_easy_setopt(c, CURLOPT_USERAGENT, o.user_agent.c_str());
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, static_cast<long>((o.stall_timeout.count() + 999) / 1000)));
    if (job->request.timeout) {
      // Clamped to 1 ms, because 0 would mean no limit to libcurl.
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(job->request.timeout->count())));
    }
    if (!o.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, o.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, job->headers);
    // Every job goes out as a GET.
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, job.get());
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, job.get());
    // On failure the Job is finished at once and never enters running.
    if (curl_multi_add_handle(multi, c) != CURLM_OK) {
      finish(std::move(job), qv::unexpected(TransportError{"HTTP 요청을 시작할 수 없습니다"}));
      return;
    }
    running.push_back(std::move(job));
  }

  void complete(CURL* easy, CURLcode rc, std::vector<std::unique_ptr<Job>>& running) {
    // The handle is matched by a linear search of running; one not found is ignored.
    auto it = std::find_if(running.begin(), running.end(), [&](const auto& j) { return j->easy == easy; });
    if (it == running.end()) return;
    std::unique_ptr<Job> job = std::move(*it);
    running.erase(it);
    // Removed from the multi handle before finish destroys the Job and its easy handle.
    curl_multi_remove_handle(multi, easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK) {
      TransportError e;
      e.text = curl_easy_strerror(rc);
      if (job->error[0]) e.text += std::string(": ") + job->error;
      e.timed_out = rc == CURLE_OPERATION_TIMEDOUT;
      e.connect_failed = rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
                         rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_SSL_CONNECT_ERROR ||
                         rc == CURLE_PEER_FAILED_VERIFICATION;
      // A non-zero status means a status line had arrived before the failure.
      e.during_body = status != 0;
      e.status = status;
      // A body over the limit replaces the libcurl text with the limit text.
      if (job->body.over_limit) {
        e.text = over_limit_text(job->body.limit);
        e.body_over_limit = true;
        e.declared_over_limit = job->body.declared_over_limit;
      }
      finish(std::move(job), qv::unexpected(std::move(e)));
      return;
    }
    job->response.status = status;
    char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    // The effective URL is where the last redirect led.
    job->response.url = url ? url : job->request.url;
    job->response.body = std::move(job->body.body);
    Response response = std::move(job->response);
    finish(std::move(job), std::move(response));
  }

  // Each loop takes the queued jobs and the stop flag under one lock, starts the jobs and drives
  // the transfers. It then collects the finished ones and waits up to 1000 ms or until
  // curl_multi_wakeup.
  void run() {
    std::vector<std::unique_ptr<Job>> running;
    for (;;) {
      std::deque<std::unique_ptr<Job>> fresh;
      bool stop = false;
      {
        std::lock_guard lk(mu);
        fresh.swap(incoming);
        stop = stopping;
      }
      // On stop, queued jobs that never started and running ones both get a shutdown error, and
      // the running ones leave the multi handle first.
      if (stop) {
        for (auto& j : fresh) finish(std::move(j), qv::unexpected(TransportError{"HTTP 클라이언트 종료"}));
        for (auto& j : running) {
          curl_multi_remove_handle(multi, j->easy);
          finish(std::move(j), qv::unexpected(TransportError{"HTTP 클라이언트 종료"}));
        }
        return;
      }
      for (auto& j : fresh) start_job(std::move(j), running);
      int still = 0;
      curl_multi_perform(multi, &still);
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
        if (m->msg == CURLMSG_DONE) complete(m->easy_handle, m->data.result, running);
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }
};

MultiClient::MultiClient(ClientOptions options) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  // libcurl's global start happens once per process; a failure throws out of the constructor.
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw std::runtime_error("the HTTP client cannot be built: libcurl failed to start (TLS support missing?)");
    }
  });
  impl_->multi = curl_multi_init();
  if (!impl_->multi) throw std::runtime_error("the HTTP client cannot be built: no multi handle");
  // Several transfers to one server may share an HTTP/2 connection.
  curl_multi_setopt(impl_->multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

MultiClient::~MultiClient() {
  {
    std::lock_guard lk(impl_->mu);
    // Set under the same lock run reads, and then the wakeup makes run see it on its next loop.
    impl_->stopping = true;
  }
  curl_multi_wakeup(impl_->multi);
  // Joined before the multi handle is cleaned up, since run uses it until it returns.
  impl_->thread.join();
  curl_multi_cleanup(impl_->multi);
}

async::Task<Outcome> MultiClient::send(Request request) {
  auto ex = co_await asio::this_coro::executor;
  // A one-slot channel bound to the awaiting coroutine's executor, which is where finish posts the
  // answer.
  auto reply = std::make_shared<Reply>(ex, 1);
  auto job = std::make_unique<Job>();
  job->request = std::move(request);
  job->reply = reply;
  {
    std::lock_guard lk(impl_->mu);
    // Checked under the same lock that run uses for the stop flag. A job queued here is therefore
    // always picked up by run, which either starts it or fails it at stop.
    if (impl_->stopping) co_return qv::unexpected(TransportError{"HTTP 클라이언트 종료"});
    impl_->incoming.push_back(std::move(job));
  }
  curl_multi_wakeup(impl_->multi);
  // Suspends until finish's posted handler delivers the one answer.
  Outcome out = co_await reply->async_receive(asio::use_awaitable);
  co_return out;
}

}  // namespace qv::http
