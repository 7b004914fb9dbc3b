// A clock for tests whose short sleeps pass at once (moving the time on by the slept duration, like
// ManualClock) while long sleeps wait until the test moves the time past their end with advance().
// So a polling loop runs at full speed while a five-minute time-out stays pending until the test says.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "util/async.hpp"

namespace qv::test {

class VirtualClock final : public async::Clock {
 public:
  explicit VirtualClock(std::chrono::steady_clock::duration waits_from = std::chrono::seconds(60))
      : waits_from_(waits_from) {}

  std::chrono::system_clock::time_point system_now() override {
    std::lock_guard lk(mu_);
    return std::chrono::system_clock::time_point{std::chrono::seconds{1'700'000'000}} +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(offset_);
  }
  std::chrono::steady_clock::time_point steady_now() override {
    std::lock_guard lk(mu_);
    return std::chrono::steady_clock::time_point{} + offset_;
  }
  async::Task<bool> sleep_for(std::chrono::steady_clock::duration d, async::StopSignal* = nullptr) override {
    if (d < waits_from_) {
      std::lock_guard lk(mu_);
      offset_ += d;
      short_sleeps_.push_back(d);
      co_return true;
    }
    auto ex = co_await boost::asio::this_coro::executor;
    auto w = std::make_shared<Waiter>(ex, 1);
    {
      std::lock_guard lk(mu_);
      waiting_.push_back({offset_ + d, w});
    }
    auto [ec] = co_await w->async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
    if (ec) {  // cancelled: forget the sleep
      std::lock_guard lk(mu_);
      std::erase_if(waiting_, [&](const Entry& e) { return e.waiter == w; });
    }
    co_return !ec;
  }
  // Moves the time on and wakes every long sleep that has ended.
  void advance(std::chrono::steady_clock::duration d) {
    std::lock_guard lk(mu_);
    offset_ += d;
    std::erase_if(waiting_, [&](const Entry& e) {
      if (e.end > offset_) return false;
      e.waiter->try_send(boost::system::error_code{});
      return true;
    });
  }
  std::size_t long_sleeps_waiting() {
    std::lock_guard lk(mu_);
    return waiting_.size();
  }
  std::vector<std::chrono::steady_clock::duration> short_sleeps() {
    std::lock_guard lk(mu_);
    return short_sleeps_;
  }

 private:
  using Waiter = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;
  struct Entry {
    std::chrono::steady_clock::duration end;
    std::shared_ptr<Waiter> waiter;
  };
  std::mutex mu_;
  std::chrono::steady_clock::duration waits_from_;
  std::chrono::steady_clock::duration offset_{};
  std::vector<Entry> waiting_;
  std::vector<std::chrono::steady_clock::duration> short_sleeps_;
};

}  // namespace qv::test
