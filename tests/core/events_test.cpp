/*
 * Tests the event payload builders, the progress throttle and the routines that send named events
 * through an AppHandle. Payloads are compared as exact JSON strings, so key order and number
 * formatting are part of the contract. The throttle is run over whole ranges of counts. A
 * RecordingApp captures each event name and body sent, and can be set to fail its sends.
 */
#include "core/events.hpp"

#include <gtest/gtest.h>

#include "support/recording_app.hpp"

namespace qv {
namespace {

TEST(Events, Payloads) {
  // A missing detail is written as JSON null rather than left out.
  EXPECT_EQ(state_payload(LauncherState::Running, std::nullopt), R"({"detail":null,"state":"running"})");
  EXPECT_EQ(state_payload(LauncherState::Error, "비정상 종료"), R"({"detail":"비정상 종료","state":"error"})");
  // fraction comes from done/total. Indeterminate gives 0.0 with a null total, 0 of 0 gives 1.0, 7
  // of 5 is capped at 1.0, 1 of 4 gives 0.25, and finished gives 1.0 with both counts null.
  EXPECT_EQ(progress_payload("p", ProgressStep::Content, ProgressCount::indeterminate(), "l"),
            R"({"profile":"p","step":"content","fraction":0.0,"done":0,"total":null,"label":"l"})");
  EXPECT_EQ(progress_payload("p", ProgressStep::Game, ProgressCount::counted(0, 0), "l"),
            R"({"profile":"p","step":"game","fraction":1.0,"done":0,"total":0,"label":"l"})");
  EXPECT_EQ(progress_payload("p", ProgressStep::Java, ProgressCount::counted(7, 5), "l"),
            R"({"profile":"p","step":"java","fraction":1.0,"done":7,"total":5,"label":"l"})");
  EXPECT_EQ(progress_payload("p", ProgressStep::Java, ProgressCount::counted(1, 4), "l"),
            R"({"profile":"p","step":"java","fraction":0.25,"done":1,"total":4,"label":"l"})");
  EXPECT_EQ(progress_payload("p", ProgressStep::Game, ProgressCount::finished(), "l"),
            R"({"profile":"p","step":"game","fraction":1.0,"done":null,"total":null,"label":"l"})");
  // The log line is escaped like any JSON string, so the embedded quote becomes \".
  EXPECT_EQ(log_payload("warn", "a\"b"), R"({"level":"warn","line":"a\"b"})");
}

TEST(Events, ThrottleSendsOnePerWholePercent) {
  auto count_sent = [](std::uint32_t total) {
    int sent = 0;
    for (std::uint32_t d = 0; d <= total; ++d) sent += progress_passes(ProgressCount::counted(d, total)) ? 1 : 0;
    return sent;
  };
  // With total 1000, counts 1 to 9 stay below 1% and are dropped. 10 reaches 1% and passes, while
  // 11 is still 1% and is dropped. A count passes only when it moves into a new whole percent.
  for (std::uint32_t d = 1; d <= 9; ++d) EXPECT_FALSE(progress_passes(ProgressCount::counted(d, 1000))) << d;
  EXPECT_TRUE(progress_passes(ProgressCount::counted(10, 1000)));
  EXPECT_FALSE(progress_passes(ProgressCount::counted(11, 1000)));
  // Counting from 0 to total, 0 passes plus one count per whole percent. That gives 51 for total
  // 50, where each step is 2%, and 101 for total 1000.
  EXPECT_EQ(count_sent(50), 51);
  EXPECT_EQ(count_sent(1000), 101);
  // Near the 32-bit limit, done*100 overflows 32 bits. The expected value repeats the percent test
  // in 64-bit arithmetic for the last step.
  EXPECT_TRUE(progress_passes(ProgressCount::counted(4'000'000'000u - 1, 4'000'000'000u)) ==
              (uint64_t(3'999'999'999u) * 100 / 4'000'000'000u != uint64_t(3'999'999'998u) * 100 / 4'000'000'000u));
}

TEST(Events, RoutinesSendByNameAndDropThrottled) {
  auto app = std::make_shared<test::RecordingApp>();
  AppHandle h = app;
  emit_state(h, LauncherState::Checking);
  report_progress(h, "main", ProgressStep::Content, ProgressCount::counted(1, 1000), "skip");
  report_progress(h, "main", ProgressStep::Content, ProgressCount::counted(10, 1000), "send");
  emit_log(h, "info", "hello");
  auto ev = app->events();
  // The 1/1000 report is throttled, so only the state, the 10/1000 progress and the log arrive, in
  // call order.
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].first, "launcher://state-changed");
  EXPECT_EQ(ev[1].first, "launcher://progress");
  EXPECT_NE(ev[1].second.find("\"send\""), std::string::npos);
  EXPECT_EQ(ev[2].first, "launcher://log");
  // A failed send is ignored by the caller.
  app->fail_sends = true;
  // With sends failing, emit_log must not throw, and emit_progress still returns true.
  emit_log(h, "info", "dropped");
  EXPECT_TRUE(emit_progress(h, "{}"));
}

}  // namespace
}  // namespace qv
