// Async primitives on Boost.Asio with C++20 coroutines: the shared runtime, the pool for blocking work,
// detached tasks, an async mutex and semaphore, a wake-all notification, a stop signal, cancellable sleeps,
// a select over two tasks, a set-once cell, injectable clocks and the count of writes in flight.
#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

namespace qv::async {

namespace asio = boost::asio;
template <class T>
using Task = asio::awaitable<T>;
using Executor = asio::any_io_executor;

// The shared runtime: one io_context run by a few worker threads, plus the pool for blocking work.
class Runtime {
 public:
  Runtime(unsigned workers, unsigned blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The process-wide runtime, started on first use.
  static Runtime& shared();

  Executor executor() { return ctx_.get_executor(); }
  asio::thread_pool& blocking_pool() { return pool_; }
  asio::io_context& context() { return ctx_; }
  // Ends the workers and the pool and waits for them.
  void stop();

 private:
  asio::io_context ctx_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  asio::thread_pool pool_;
  std::vector<std::thread> threads_;
  std::once_flag stopped_;
};

// Starts a detached task on the executor. An exception that escapes the task is swallowed after a
// diagnostic line; tasks report failures as values.
void spawn(Executor ex, Task<void> task);
inline void spawn(Task<void> task) { spawn(Runtime::shared().executor(), std::move(task)); }

// Runs f() on the blocking pool and resumes the awaiting task on its own executor with the result.
// Exceptions thrown by f are rethrown in the awaiting task.
namespace detail {
template <class R, class F>
Task<R> blocking_job(F fn) {
  co_return fn();
}
}  // namespace detail

template <class F>
auto run_blocking(F f, asio::thread_pool* pool = nullptr) -> Task<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  asio::thread_pool& p = pool ? *pool : Runtime::shared().blocking_pool();
  // The job runs as a small task on the pool; co_spawn hands its result (or exception) back to the
  // awaiting task on that task's own executor. The job is a named coroutine held in a named local: GCC 12
  // frees a lambda coroutine's captures, or a temporary inside the co_await expression, too early when the
  // result is not trivially destructible.
  Task<R> job = detail::blocking_job<R>(std::move(f));
  auto spawned = asio::co_spawn(p.get_executor(), std::move(job), asio::use_awaitable);
  if constexpr (std::is_void_v<R>) {
    co_await std::move(spawned);
  } else {
    R out = co_await std::move(spawned);
    co_return out;
  }
}

// A mutex that is taken with co_await and never blocks a thread. Fair enough for short sections.
class AsyncMutex {
 public:
  AsyncMutex();
  explicit AsyncMutex(Executor ex);
  class Guard {
   public:
    explicit Guard(AsyncMutex* m) : m_(m) {}
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (m_) m_->unlock();
    }

   private:
    AsyncMutex* m_;
  };
  Task<Guard> lock();
  // Takes the mutex when it is free; std::nullopt otherwise.
  std::optional<Guard> try_lock();
  void unlock();

 private:
  asio::experimental::concurrent_channel<void(boost::system::error_code)> tokens_;
};

// A counting semaphore taken with co_await.
class Semaphore {
 public:
  explicit Semaphore(std::size_t permits);
  Semaphore(Executor ex, std::size_t permits);
  class Permit {
   public:
    explicit Permit(Semaphore* s) : s_(s) {}
    Permit(Permit&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    Permit& operator=(Permit&&) = delete;
    ~Permit() {
      if (s_) s_->release();
    }

   private:
    Semaphore* s_;
  };
  Task<Permit> acquire();
  void release();

 private:
  asio::experimental::concurrent_channel<void(boost::system::error_code)> tokens_;
};

// Wakes every task that is waiting at the moment notify_all() is called. Not sticky: a wait that starts
// later is not woken by an earlier notification.
class Notify {
 public:
  Notify() = default;
  Notify(const Notify&) = delete;
  Notify& operator=(const Notify&) = delete;
  Task<void> wait();
  void notify_all();

 protected:
  using Waiter = asio::experimental::concurrent_channel<void(boost::system::error_code)>;
  std::mutex mu_;
  std::list<std::shared_ptr<Waiter>> waiters_;
};

// A notification that stays raised: a wait that starts after raise() returns at once. Used for the
// process-wide stop, where every later wait must end too because the process is ending.
class StopSignal : public Notify {
 public:
  void raise();
  bool raised() const { return raised_.load(); }
  Task<void> wait();

 private:
  std::atomic<bool> raised_{false};
};

// A clock and a sleeper, injectable so that waits of minutes are tests of microseconds.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point system_now() = 0;
  virtual std::chrono::steady_clock::time_point steady_now() = 0;
  // Sleeps for d; returns early (false) when stop is raised meanwhile, true when the time passed.
  virtual Task<bool> sleep_for(std::chrono::steady_clock::duration d, StopSignal* stop = nullptr) = 0;
};

// The real clock.
class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point system_now() override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point steady_now() override { return std::chrono::steady_clock::now(); }
  Task<bool> sleep_for(std::chrono::steady_clock::duration d, StopSignal* stop = nullptr) override;
  static std::shared_ptr<Clock> instance();
};

// A clock for tests: time moves only when a task sleeps (by the slept duration) or advance() is called.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::chrono::system_clock::time_point start = std::chrono::system_clock::time_point{
                           std::chrono::seconds{1'700'000'000}});
  std::chrono::system_clock::time_point system_now() override;
  std::chrono::steady_clock::time_point steady_now() override;
  Task<bool> sleep_for(std::chrono::steady_clock::duration d, StopSignal* stop = nullptr) override;
  void advance(std::chrono::steady_clock::duration d);
  // Every duration passed to sleep_for, in order.
  std::vector<std::chrono::steady_clock::duration> sleeps();

 private:
  std::mutex mu_;
  std::chrono::steady_clock::duration offset_{};
  std::chrono::system_clock::time_point start_;
  std::vector<std::chrono::steady_clock::duration> sleeps_;
};

// Runs a and b at once; the first to finish wins and the other is cancelled. Both branches should
// report failure as values: an exception in one branch makes select wait for the other.
template <class A, class B>
Task<std::variant<A, B>> select(Task<A> a, Task<B> b) {
  using namespace asio::experimental::awaitable_operators;
  auto either = std::move(a) || std::move(b);
  co_return co_await std::move(either);
}

// Empty at start, filled at most once. A second set() leaves the first value and hands the offered one
// back. Readers never block.
template <class T>
class SetOnce {
 public:
  std::optional<T> set(T value) {
    std::lock_guard lk(mu_);
    if (value_) return std::optional<T>(std::move(value));
    value_.emplace(std::move(value));
    return std::nullopt;
  }
  std::optional<T> get() const {
    std::lock_guard lk(mu_);
    return value_;
  }
  bool is_set() const {
    std::lock_guard lk(mu_);
    return value_.has_value();
  }

 private:
  mutable std::mutex mu_;
  std::optional<T> value_;
};

// A write that must not be cut by the end of the process (a keyring entry, a record on disk) holds one of
// these while it runs. The process is ended without joining its threads, so the exit (and a restart's exec)
// first waits for the writes in flight.
class WriteInFlight {
 public:
  WriteInFlight();
  ~WriteInFlight();
  WriteInFlight(const WriteInFlight&) = delete;
  WriteInFlight& operator=(const WriteInFlight&) = delete;
};
// Waits until no write is in flight, or until the deadline; true when none is left.
bool wait_for_writes(std::chrono::steady_clock::time_point deadline);

// Runs a task to its end on a private io_context from a plain thread (tests and start-up work).
template <class T>
T block_on(Task<T> task) {
  asio::io_context ctx;
  std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> out;
  std::exception_ptr err;
  asio::co_spawn(ctx, std::move(task), [&](std::exception_ptr e, auto... v) {
    err = e;
    if constexpr (sizeof...(v) > 0) {
      if (!e) out.emplace(std::move(v)...);
    } else {
      out.emplace();
    }
  });
  ctx.run();
  if (err) std::rethrow_exception(err);
  if constexpr (!std::is_void_v<T>) return std::move(*out);
}

}  // namespace qv::async
