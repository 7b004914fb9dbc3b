/*
 * A process-wide asio runtime runs coroutine tasks: worker threads share one io_context kept alive
 * by a work guard, beside a thread pool for blocking work. AsyncMutex and Semaphore are channels
 * filled with tokens, where receiving takes a permit and sending gives one back. Notify and
 * StopSignal wake waiters through a list of one-slot channels guarded by a mutex. A global count
 * of writes in flight lets shutdown wait for them until a deadline. SystemClock sleeps on a timer
 * that a stop signal can cut short, while ManualClock advances virtual time at once and records
 * each sleep.
 */
#include "util/async.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/parallel_group.hpp>

#include "util/diag.hpp"

namespace qv::async {

using boost::system::error_code;

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : guard_(asio::make_work_guard(ctx_)), pool_(blocking_threads) {
  for (unsigned i = 0; i < workers; ++i) {
    threads_.emplace_back([this] { ctx_.run(); });
  }
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  // call_once makes the destructor harmless after an explicit stop. Dropping the guard lets run()
  // return, stopping the context ends pending work, and the workers are joined before the pool is
  // stopped and joined.
  std::call_once(stopped_, [this] {
    guard_.reset();
    ctx_.stop();
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
    pool_.stop();
    pool_.join();
  });
}

Runtime& Runtime::shared() {
  // Never destroyed: detached tasks may still run while static objects are torn down at exit.
  static Runtime* rt = [] {
    // The worker count is clamped to 2..4: an unknown count (0) gives 2, and 8 cores give 4.
    unsigned n = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
    return new Runtime(n, 16);
  }();
  return *rt;
}

void spawn(Executor ex, Task<void> task) {
  // A null exception_ptr means the task ended normally. An exception is logged and not rethrown,
  // so other tasks and the process go on.
  asio::co_spawn(ex, std::move(task), [](std::exception_ptr e) {
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      diag(std::string("task ended by an exception: ") + ex.what());
    } catch (...) {
      diag("task ended by an unknown exception");
    }
  });
}

// ---- AsyncMutex -------------------------------------------------------------------------------------------

AsyncMutex::AsyncMutex() : AsyncMutex(Runtime::shared().executor()) {}

// A channel of capacity 1 holding its one token means unlocked: lock receives the token and unlock
// sends it back.
AsyncMutex::AsyncMutex(Executor ex) : tokens_(ex, 1) { tokens_.try_send(error_code{}); }

Task<AsyncMutex::Guard> AsyncMutex::lock() {
  co_await tokens_.async_receive(asio::use_awaitable);
  co_return Guard(this);
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
  // With no token in the channel, try_receive returns false at once instead of waiting.
  bool got = tokens_.try_receive([](error_code) {});
  if (!got) return std::nullopt;
  return Guard(this);
}

void AsyncMutex::unlock() { tokens_.try_send(error_code{}); }

// ---- Semaphore --------------------------------------------------------------------------------------------

Semaphore::Semaphore(std::size_t permits) : Semaphore(Runtime::shared().executor(), permits) {}

Semaphore::Semaphore(Executor ex, std::size_t permits) : tokens_(ex, permits) {
  for (std::size_t i = 0; i < permits; ++i) tokens_.try_send(error_code{});
}

Task<Semaphore::Permit> Semaphore::acquire() {
  co_await tokens_.async_receive(asio::use_awaitable);
  co_return Permit(this);
}

void Semaphore::release() { tokens_.try_send(error_code{}); }

// ---- Notify and StopSignal ------------------------------------------------------------------------------

Task<void> Notify::wait() {
  auto ex = co_await asio::this_coro::executor;
  // Each waiter gets its own one-slot channel on the caller's executor, so notify_all's try_send
  // never blocks.
  auto w = std::make_shared<Waiter>(ex, 1);
  std::list<std::shared_ptr<Waiter>>::iterator it;
  {
    std::lock_guard lk(mu_);
    it = waiters_.insert(waiters_.end(), w);
  }
  auto [ec] = co_await w->async_receive(asio::as_tuple(asio::use_awaitable));
  {
    std::lock_guard lk(mu_);
    // A std::list iterator stays valid while other waiters are inserted or erased.
    waiters_.erase(it);
  }
  (void)ec;
}

void Notify::notify_all() {
  std::lock_guard lk(mu_);
  // Only waiters already in the list are woken; a wait that starts after this call misses the
  // notification.
  for (auto& w : waiters_) w->try_send(error_code{});
}

void StopSignal::raise() {
  {
    // The flag is set under the same mutex that wait holds while checking it and inserting itself,
    // so a wait either sees the flag or is already in the list when notify_all runs.
    std::lock_guard lk(mu_);
    raised_.store(true);
  }
  notify_all();
}

Task<void> StopSignal::wait() {
  auto ex = co_await asio::this_coro::executor;
  auto w = std::make_shared<Waiter>(ex, 1);
  std::list<std::shared_ptr<Waiter>>::iterator it;
  {
    std::lock_guard lk(mu_);
    if (raised_.load()) co_return;
    it = waiters_.insert(waiters_.end(), w);
  }
  auto [ec] = co_await w->async_receive(asio::as_tuple(asio::use_awaitable));
  {
    std::lock_guard lk(mu_);
    waiters_.erase(it);
  }
  (void)ec;
}

// ---- Writes in flight ----------------------------------------------------------------------------------

namespace {

struct Writes {
  std::mutex mu;
  std::condition_variable none_left;
  std::size_t running = 0;
};

Writes& writes() {
  // Never destroyed: a write may still end while static objects are torn down.
  static Writes* w = new Writes();
  return *w;
}

}  // namespace

WriteInFlight::WriteInFlight() {
  std::lock_guard lk(writes().mu);
  ++writes().running;
}

WriteInFlight::~WriteInFlight() {
  Writes& w = writes();
  std::lock_guard lk(w.mu);
  // The last write to end wakes everyone blocked in wait_for_writes.
  if (--w.running == 0) w.none_left.notify_all();
}

bool wait_for_writes(std::chrono::steady_clock::time_point deadline) {
  Writes& w = writes();
  std::unique_lock lk(w.mu);
  // True when the count reached zero before the deadline, false on timeout.
  return w.none_left.wait_until(lk, deadline, [&] { return w.running == 0; });
}

// ---- Clocks -------------------------------------------------------------------------------------------

namespace {

// Whether the timer ran its time (false when it was cancelled).
Task<bool> timer_expired(asio::steady_timer* timer) {
  auto [ec] = co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
  co_return !ec;
}

Task<bool> stop_raised(StopSignal* stop) {
  co_await stop->wait();
  co_return false;
}

}  // namespace

Task<bool> SystemClock::sleep_for(std::chrono::steady_clock::duration d, StopSignal* stop) {
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer timer(ex, d);
  if (!stop) {
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    co_return true;
  }
  if (stop->raised()) co_return false;
  using namespace asio::experimental::awaitable_operators;
  // The || operator races both coroutines and cancels the loser. The result is true only when the
  // timer finished first and was not cancelled; a raised stop gives false.
  auto either = timer_expired(&timer) || stop_raised(stop);
  auto r = co_await std::move(either);
  co_return r.index() == 0 && std::get<0>(r);
}

std::shared_ptr<Clock> SystemClock::instance() {
  static auto c = std::make_shared<SystemClock>();
  return c;
}

ManualClock::ManualClock(std::chrono::system_clock::time_point start) : start_(start) {}

std::chrono::system_clock::time_point ManualClock::system_now() {
  std::lock_guard lk(mu_);
  // System time is the start time plus all the virtual time slept or advanced.
  return start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(offset_);
}

std::chrono::steady_clock::time_point ManualClock::steady_now() {
  std::lock_guard lk(mu_);
  return std::chrono::steady_clock::time_point{} + offset_;
}

Task<bool> ManualClock::sleep_for(std::chrono::steady_clock::duration d, StopSignal* stop) {
  // Nothing waits here. For example, sleeps of 5 s and then 3 s leave steady_now 8 s past the
  // epoch, and sleeps() returns {5 s, 3 s}.
  if (stop && stop->raised()) co_return false;
  {
    std::lock_guard lk(mu_);
    sleeps_.push_back(d);
    offset_ += d;
  }
  co_return true;
}

void ManualClock::advance(std::chrono::steady_clock::duration d) {
  std::lock_guard lk(mu_);
  offset_ += d;
}

std::vector<std::chrono::steady_clock::duration> ManualClock::sleeps() {
  std::lock_guard lk(mu_);
  return sleeps_;
}

}  // namespace qv::async
