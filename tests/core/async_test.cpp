/*
 * Tests the async utilities: run_blocking on a Runtime's blocking pool, Notify and StopSignal,
 * stop-aware sleeping, AsyncMutex and Semaphore, select, SetOnce, WriteInFlight with
 * wait_for_writes, and ManualClock. Most tests drive detached coroutines on a local
 * asio::io_context in timed slices with run_for, calling restart before each later slice so the
 * context runs again even if it had stopped. block_on runs a single task to completion and returns
 * its result.
 */
#include "util/async.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace qv::async {
namespace {

using namespace std::chrono_literals;

TEST(Async, RunBlockingResumesWithTheResultAndRethrows) {
  Runtime rt(2, 2);
  // The lambda runs on the pool, and the awaiting task resumes with its value, 42.
  auto r = block_on([&]() -> Task<int> { co_return co_await run_blocking([] { return 41 + 1; }, &rt.blocking_pool()); }());
  EXPECT_EQ(r, 42);
  // A result that owns memory must survive the hop back to the awaiting task.
  auto text = block_on(
      [&]() -> Task<std::string> { co_return co_await run_blocking([] { return std::string(100, 'x'); }, &rt.blocking_pool()); }());
  EXPECT_EQ(text, std::string(100, 'x'));
  // The exception thrown on the pool is rethrown from co_await and propagates out of block_on.
  EXPECT_THROW(block_on([&]() -> Task<void> {
                 co_await run_blocking([]() -> int { throw std::runtime_error("x"); }, &rt.blocking_pool());
               }()),
               std::runtime_error);
}

TEST(Async, NotifyWakesCurrentWaitersOnlyAndStopSignalIsSticky) {
  asio::io_context ctx;
  Notify n;
  int woken = 0;
  for (int i = 0; i < 3; ++i) {
    asio::co_spawn(ctx, [&]() -> Task<void> {
      co_await n.wait();
      ++woken;
    }, asio::detached);
  }
  // The first slice lets all three tasks reach wait, and nobody may wake before notify_all.
  ctx.run_for(20ms);
  EXPECT_EQ(woken, 0);
  n.notify_all();
  ctx.restart();
  ctx.run_for(50ms);
  EXPECT_EQ(woken, 3);

  // A wait that starts after a plain notification is not woken by it.
  bool late = false;
  asio::co_spawn(ctx, [&]() -> Task<void> {
    co_await n.wait();
    late = true;
  }, asio::detached);
  ctx.restart();
  ctx.run_for(20ms);
  EXPECT_FALSE(late);
  n.notify_all();
  ctx.restart();
  ctx.run_for(50ms);
  EXPECT_TRUE(late);

  // The stop signal also ends a wait that starts after it was raised.
  StopSignal stop;
  // Raised before any wait starts, to show the signal stays set rather than waking only current
  // waiters.
  stop.raise();
  bool ended = false;
  asio::co_spawn(ctx, [&]() -> Task<void> {
    co_await stop.wait();
    ended = true;
  }, asio::detached);
  ctx.restart();
  ctx.run_for(50ms);
  EXPECT_TRUE(ended);
}

TEST(Async, SleepEndsEarlyOnStop) {
  asio::io_context ctx;
  StopSignal stop;
  std::optional<bool> slept;
  SystemClock clock;
  // The 10 s sleep cannot end within the slices, so a value only appears once stop ends it early,
  // and that early end reports false.
  asio::co_spawn(ctx, [&]() -> Task<void> { slept = co_await clock.sleep_for(10s, &stop); }, asio::detached);
  ctx.run_for(20ms);
  EXPECT_FALSE(slept.has_value());
  stop.raise();
  ctx.restart();
  ctx.run_for(200ms);
  ASSERT_TRUE(slept.has_value());
  EXPECT_FALSE(*slept);
}

// Each task holds its primitive for 1 ms while the max_ counters record peak concurrency. The
// mutex must peak at 1 and the semaphore at its capacity of 2. try_lock succeeding after run shows
// every guard was released.
TEST(Async, MutexSerialisesAndSemaphoreBoundsConcurrency) {
  asio::io_context ctx;
  AsyncMutex mu(ctx.get_executor());
  Semaphore sem(ctx.get_executor(), 2);
  int inside = 0, max_inside = 0, in_sem = 0, max_sem = 0;
  for (int i = 0; i < 5; ++i) {
    asio::co_spawn(ctx, [&]() -> Task<void> {
      auto g = co_await mu.lock();
      max_inside = std::max(max_inside, ++inside);
      asio::steady_timer t(co_await asio::this_coro::executor, 1ms);
      co_await t.async_wait(asio::use_awaitable);
      --inside;
    }, asio::detached);
    asio::co_spawn(ctx, [&]() -> Task<void> {
      auto p = co_await sem.acquire();
      max_sem = std::max(max_sem, ++in_sem);
      asio::steady_timer t(co_await asio::this_coro::executor, 1ms);
      co_await t.async_wait(asio::use_awaitable);
      --in_sem;
    }, asio::detached);
  }
  ctx.run();
  EXPECT_EQ(max_inside, 1);
  EXPECT_EQ(max_sem, 2);
  EXPECT_TRUE(mu.try_lock().has_value());
}

TEST(Async, SelectTakesTheFirstAndCancelsTheOther) {
  asio::io_context ctx;
  std::optional<std::variant<int, int>> r;
  asio::co_spawn(ctx, [&]() -> Task<void> {
    auto slow = []() -> Task<int> {
      asio::steady_timer t(co_await asio::this_coro::executor, 10s);
      co_await t.async_wait(asio::use_awaitable);
      co_return 1;
    };
    auto fast = []() -> Task<int> { co_return 2; };
    // The variant index names the winner, so 1 means fast. The slow task's 10 s timer would keep
    // run going, so finishing under 5 s shows the loser was cancelled.
    r = co_await select(slow(), fast());
  }, asio::detached);
  auto start = std::chrono::steady_clock::now();
  ctx.run();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->index(), 1u);
}

TEST(Async, SetOnceKeepsTheFirstValue) {
  SetOnce<std::string> cell;
  EXPECT_FALSE(cell.get());
  // set returns nullopt when it stores the value and hands a rejected value back otherwise.
  EXPECT_EQ(cell.set("a"), std::nullopt);
  EXPECT_EQ(cell.set("b"), std::optional<std::string>("b"));
  EXPECT_EQ(cell.get(), std::optional<std::string>("a"));
}

TEST(Async, WaitForWritesEndsWithTheLastWriteOrAtTheDeadline) {
  // With no write in flight it returns true at once, even with a deadline of now.
  EXPECT_TRUE(wait_for_writes(std::chrono::steady_clock::now()));
  auto writing = std::make_unique<WriteInFlight>();
  auto second = std::make_unique<WriteInFlight>();
  const auto start = std::chrono::steady_clock::now();
  // While a WriteInFlight is alive it waits the full deadline and returns false. It returns true
  // soon after the last one is destroyed on another thread, well before 30 s.
  EXPECT_FALSE(wait_for_writes(start + 50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  second.reset();
  std::thread ending([&] {
    std::this_thread::sleep_for(50ms);
    writing.reset();
  });
  EXPECT_TRUE(wait_for_writes(start + 30s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ending.join();
}

TEST(Async, ManualClockRecordsSleepsWithoutWaiting) {
  ManualClock clock;
  auto t0 = clock.steady_now();
  // The sleep advances the clock's steady time by exactly 300 s and is recorded once.
  block_on([&]() -> Task<void> { co_await clock.sleep_for(300s); }());
  EXPECT_EQ(clock.steady_now() - t0, 300s);
  EXPECT_EQ(clock.sleeps().size(), 1u);
}

}  // namespace
}  // namespace qv::async
