#include "core/http_engine.hpp"

#include <array>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace qv::http {

namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw std::runtime_error("the HTTP client cannot be built: libcurl failed to start (TLS support missing?)");
    }
  });
}

struct Pending {
  CURL* easy;
  std::function<void(CURLcode)> done;
};

}  // namespace

struct Engine::Impl {
  CURLM* multi = nullptr;
  // DNS answers and TLS sessions outlive the easy handles that found them (the multi handle keeps the
  // connections themselves). Used on the engine's thread, and by setopt on the callers'.
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  std::thread thread;

  std::mutex mu;
  std::vector<Pending> incoming;
  bool stopping = false;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->locks[static_cast<size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->locks[static_cast<size_t>(data)].unlock();
  }

  void run() {
    std::map<CURL*, std::function<void(CURLcode)>> running;
    for (;;) {
      std::vector<Pending> fresh;
      bool stop = false;
      {
        std::lock_guard lk(mu);
        fresh.swap(incoming);
        stop = stopping;
      }
      if (stop) {
        for (auto& p : fresh) p.done(CURLE_ABORTED_BY_CALLBACK);
        for (auto& [easy, done] : running) {
          curl_multi_remove_handle(multi, easy);
          done(CURLE_ABORTED_BY_CALLBACK);
        }
        return;
      }
      for (auto& p : fresh) {
        if (curl_multi_add_handle(multi, p.easy) != CURLM_OK) {
          p.done(CURLE_FAILED_INIT);
        } else {
          running.emplace(p.easy, std::move(p.done));
        }
      }
      int still = 0;
      curl_multi_perform(multi, &still);
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        CURL* easy = m->easy_handle;
        const CURLcode rc = m->data.result;
        auto it = running.find(easy);
        if (it == running.end()) continue;
        auto done = std::move(it->second);
        running.erase(it);
        curl_multi_remove_handle(multi, easy);
        done(rc);
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }
};

Engine::Engine() : impl_(std::make_unique<Impl>()) {
  global_init();
  impl_->multi = curl_multi_init();
  impl_->share = curl_share_init();
  if (!impl_->multi || !impl_->share) {
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
    if (impl_->share) curl_share_cleanup(impl_->share);
    throw std::runtime_error("the HTTP client cannot be built: no multi or share handle");
  }
  curl_multi_setopt(impl_->multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  // Idle connections kept for later transfers (the default scales with the transfers running, which is
  // none between two requests).
  curl_multi_setopt(impl_->multi, CURLMOPT_MAXCONNECTS, 32L);
  curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
  curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
  curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

Engine::~Engine() {
  {
    std::lock_guard lk(impl_->mu);
    impl_->stopping = true;
  }
  curl_multi_wakeup(impl_->multi);
  impl_->thread.join();
  curl_multi_cleanup(impl_->multi);
  curl_share_cleanup(impl_->share);
}

Engine& Engine::process() {
  // Never destroyed, like the runtime whose pool threads wait on it: a transfer may still be asked for while
  // the process ends.
  static Engine* engine = new Engine();
  return *engine;
}

void Engine::start(CURL* easy, std::function<void(CURLcode)> done) {
  curl_easy_setopt(easy, CURLOPT_SHARE, impl_->share);
  // A transfer that starts while a connection to its address is still being opened waits for it and
  // shares it when it speaks HTTP/2, instead of opening one more.
  curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
  {
    std::lock_guard lk(impl_->mu);
    if (!impl_->stopping) {
      impl_->incoming.push_back(Pending{easy, std::move(done)});
      done = nullptr;
    }
  }
  if (done) {
    done(CURLE_ABORTED_BY_CALLBACK);
    return;
  }
  curl_multi_wakeup(impl_->multi);
}

CURLcode Engine::perform(CURL* easy) {
  std::promise<CURLcode> result;
  auto out = result.get_future();
  start(easy, [&result](CURLcode rc) { result.set_value(rc); });
  return out.get();
}

}  // namespace qv::http
