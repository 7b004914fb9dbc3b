// The push channel's address, its frame markers, the reconnect back-off and the identity timer, on an
// injected clock.
#include "core/auth/push.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <thread>

#include "core/auth/ws_client.hpp"
#include "support/recording_app.hpp"
#include "support/run_task.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::run;
using ::testing::ElementsAre;

TEST(PushChannel, PlainWebSocketOnlyToLoopback) {
  // Plain ws is allowed only for localhost, any 127.x.x.x address and ::1. Names that start like
  // loopback, a trailing dot, other private addresses and an empty host are refused.
  for (const char* host : {"localhost", "127.0.0.1", "127.9.8.7", "::1"}) EXPECT_TRUE(plain_ws_allowed(host)) << host;
  for (const char* host : {"127.evil.example", "127.0.0.1.example", "api.localhost.example", "10.0.0.1", "::2",
                           "localhost.", "example.com", ""})
    EXPECT_FALSE(plain_ws_allowed(host)) << host;
}

TEST(PushChannel, Address) {
  EXPECT_EQ(push_channel_address("https://api.example"), "wss://api.example/ws/mc-launcher");
  EXPECT_EQ(push_channel_address("http://api.example:8080"), "ws://api.example:8080/ws/mc-launcher");
  EXPECT_EQ(push_channel_address("wss://h/base"), "wss://h/base/ws/mc-launcher");
  EXPECT_EQ(push_channel_address("ws://h"), "ws://h/ws/mc-launcher");
  EXPECT_EQ(push_channel_address("api.example"), "wss://api.example/ws/mc-launcher");
  EXPECT_EQ(push_channel_address("HTTPS://h"), "wss://HTTPS://h/ws/mc-launcher");
  EXPECT_FALSE(push_channel_address(""));
}

TEST(PushChannel, TextFrameMarkers) {
  // The markers are matched as quoted substrings anywhere in the frame. Identity wins when both
  // are present, and an unquoted or differently cased marker matches nothing.
  EXPECT_STREQ(event_for_text_frame(R"({"type":"identity:changed"})"), kEventIdentitySync);
  EXPECT_STREQ(event_for_text_frame(R"(x"wallet:changed"y)"), kEventWalletSync);
  EXPECT_STREQ(event_for_text_frame(R"("wallet:changed" "identity:changed")"), kEventIdentitySync);
  EXPECT_EQ(event_for_text_frame("identity:changed"), nullptr);
  EXPECT_EQ(event_for_text_frame(R"("Identity:changed")"), nullptr);
}

struct Loop {
  std::shared_ptr<async::ManualClock> clock = std::make_shared<async::ManualClock>();
  async::StopSignal stop;
  std::shared_ptr<test::RecordingApp> app = std::make_shared<test::RecordingApp>();
  // Each env() wires in the same clock, stop signal and app, so the tests read the sleeps and
  // events that the loops under test produced.
  PushEnv env() {
    PushEnv e;
    e.services.clock = clock;
    e.stop = &stop;
    e.app = [a = app] { return std::static_pointer_cast<App>(a); };
    return e;
  }
};

// Hands out the scripted ends in order and raises the stop when handing out the last one, so the
// loop ends right after it. A call beyond the script gets the last end again.
async::Task<ConnectionEnd> scripted(std::vector<ConnectionEnd>* ends, std::size_t* calls, async::StopSignal* stop) {
  const std::size_t i = (*calls)++;
  if (i + 1 >= ends->size()) stop->raise();
  co_return (*ends)[std::min(i, ends->size() - 1)];
}

TEST(PushChannel, BackOff) {
  using E = ConnectionEnd;
  struct Case {
    std::vector<E> ends;
    std::vector<std::chrono::steady_clock::duration> waits;
  };
  // Failures wait 2 s, then double up to a 60 s cap, and a normal end waits 1 s. No wait follows
  // the Stopped end, so eight ends give seven waits. In the third case four failures wait 2, 4, 8
  // and 16 s, the normal end waits 1 s and resets the count, and the next failure waits 2 s again.
  std::vector<Case> cases = {
      {{E::Failure, E::Failure, E::Failure, E::Failure, E::Failure, E::Failure, E::Failure, E::Stopped},
       {2s, 4s, 8s, 16s, 32s, 60s, 60s}},
      {{E::Normal, E::Failure, E::Stopped}, {1s, 2s}},
      // After three failures (8 s) a connection that later breaks waits 16 s; only a normal end resets.
      {{E::Failure, E::Failure, E::Failure, E::Failure, E::Normal, E::Failure, E::Stopped}, {2s, 4s, 8s, 16s, 1s, 2s}},
  };
  for (auto& c : cases) {
    Loop l;
    std::size_t calls = 0;
    auto ends = c.ends;
    PushConnect connect = [&](PushEnv e) { return scripted(&ends, &calls, e.stop); };
    run(ws_reconnect_loop(l.env(), connect));
    EXPECT_EQ(l.clock->sleeps(), c.waits);
    EXPECT_EQ(calls, c.ends.size());
  }
}

TEST(PushChannel, StopDuringAWaitEndsTheLoop) {
  Loop l;
  // The stop is already raised: the reconnect loop never calls connect, and the identity loop
  // sends no event.
  l.stop.raise();
  std::size_t calls = 0;
  std::vector<ConnectionEnd> ends{ConnectionEnd::Failure};
  run(ws_reconnect_loop(l.env(), [&](PushEnv e) { return scripted(&ends, &calls, e.stop); }));
  EXPECT_EQ(calls, 0u);
  run(identity_sync_loop(l.env()));
  EXPECT_TRUE(l.app->events().empty());
}

// An open connection that takes a while for its close handshake once the stop comes.
async::Task<ConnectionEnd> closing_slowly(async::StopSignal* stop, std::atomic<bool>* closed) {
  // Waits for the stop, then spends 300 ms as a close handshake would, before marking itself
  // closed.
  co_await stop->wait();
  boost::asio::steady_timer handshake(co_await boost::asio::this_coro::executor, 300ms);
  auto [ignored] = co_await handshake.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  (void)ignored;
  *closed = true;
  co_return ConnectionEnd::Stopped;
}

TEST(PushChannel, TheStopLetsAnOpenConnectionFinishItsClose) {
  Loop l;
  std::atomic<bool> closed{false};
  auto loop = test::start(ws_reconnect_loop(l.env(), [&](PushEnv e) { return closing_slowly(e.stop, &closed); }));
  std::this_thread::sleep_for(50ms);
  l.stop.raise();
  // get returns only after closing_slowly has set closed, so the loop waits for the open
  // connection's close instead of leaving it behind.
  loop.get();
  EXPECT_TRUE(closed);
}

// A clock that stops the process after a number of sleeps.
class StoppingClock final : public async::Clock {
 public:
  StoppingClock(async::StopSignal* stop, int sleeps) : stop_(stop), left_(sleeps) {}
  std::chrono::system_clock::time_point system_now() override { return {}; }
  std::chrono::steady_clock::time_point steady_now() override { return {}; }
  // With three sleeps allowed, the first three sleeps leave 2, 1 and 0 and return true. The fourth
  // records its duration, raises the stop and returns false.
  async::Task<bool> sleep_for(std::chrono::steady_clock::duration d, async::StopSignal*) override {
    slept.push_back(d);
    if (--left_ < 0) stop_->raise();
    co_return !stop_->raised();
  }
  std::vector<std::chrono::steady_clock::duration> slept;

 private:
  async::StopSignal* stop_;
  int left_;
};

TEST(PushChannel, IdentityTimerEveryFiveMinutes) {
  Loop l;
  auto clock = std::make_shared<StoppingClock>(&l.stop, 3);
  PushEnv e = l.env();
  e.services.clock = clock;
  run(identity_sync_loop(e));
  // Four 300 s sleeps but only three events: an event follows each completed sleep, and none
  // follows the sleep that the stop ended.
  EXPECT_THAT(clock->slept, ElementsAre(300s, 300s, 300s, 300s));
  auto events = l.app->events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (std::pair<std::string, std::string>("launcher://identity-sync", "null")));
}

}  // namespace
}  // namespace qv
