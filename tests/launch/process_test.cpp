#include "core/launch/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <functional>
#include <future>

#include "launch_fixture.hpp"

namespace qv::launch {
namespace {

using test::Sleeper;

// A watch whose reports the test decides: at each arming, `on_arm(n)` (n counts from 1) tells whether
// to report at once.
struct ScriptedWatch final : ReadinessWatch {
  std::function<bool(int)> on_arm;
  int armed = 0;
  void arm(std::shared_ptr<async::StopSignal> fired) override {
    if (on_arm(++armed)) fired->raise();
  }
};

async::Task<bool> ends_stop_after(async::StopSignal* stop, std::chrono::milliseconds d) {
  co_await async::SystemClock::instance()->sleep_for(d);
  stop->raise();
  co_return true;
}

// The wait under a stop raised after `limit`, so a wait that never ends shows as false.
async::Task<bool> bounded_wait(const ProcessHandle* process, ReadinessWatch* watch, std::chrono::milliseconds limit) {
  auto stop = std::make_shared<async::StopSignal>();
  auto either = async::select(wait_process_exit(*process, stop.get(), *watch), ends_stop_after(stop.get(), limit));
  auto r = co_await std::move(either);
  co_return r.index() == 0 && std::get<0>(r);
}

TEST(ProcessWait, OnlyTheProcessEndsTheWaitNotTheWatchReports) {
  Sleeper child;
  auto process = open_process(static_cast<std::uint32_t>(child.pid));
  ASSERT_TRUE(process);
  // Three reports while the game still runs (events meant for another descriptor); then the game ends
  // while the fourth watch is being armed, before it could see the change, so no report follows.
  ScriptedWatch watch;
  watch.on_arm = [&](int n) {
    if (n <= 3) return true;
    child.kill_and_await();
    return false;
  };
  EXPECT_TRUE(async::block_on(bounded_wait(&*process, &watch, std::chrono::seconds(5))));
  EXPECT_EQ(watch.armed, 4);
  EXPECT_FALSE(process_running(*process));
}

async::Task<bool> wait_on_loop(const ProcessHandle* process, async::StopSignal* stop) {
  co_return co_await wait_process_exit(*process, stop);
}

TEST(ProcessWait, TheEventLoopWaitEndsAtTheExitOrTheStop) {
  Sleeper child;
  auto process = open_process(static_cast<std::uint32_t>(child.pid));
  ASSERT_TRUE(process);
  async::StopSignal stop;
  stop.raise();
  EXPECT_FALSE(async::block_on(wait_on_loop(&*process, &stop)));
  EXPECT_TRUE(process_running(*process));

  auto& runtime = async::Runtime::shared();
  auto waiting = boost::asio::co_spawn(runtime.executor(), wait_on_loop(&*process, nullptr), boost::asio::use_future);
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  child.kill_and_await();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(waiting.get());
  // A process that has already ended.
  EXPECT_TRUE(async::block_on(wait_on_loop(&*process, nullptr)));
}

}  // namespace
}  // namespace qv::launch
