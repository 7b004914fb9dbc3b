/*
 * Tests MainQueue, which carries work and named events from other threads onto the GLib main loop.
 * Each test steps the default main context by hand with g_main_context_iteration until the
 * expected work has run, so no running loop is needed.
 */
#include "shell/main_queue.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qv::shell {
namespace {

// Work posted from other threads runs on the main loop, in the order it was posted.
TEST(MainQueue, RunsPostedWorkOnTheMainLoopInOrder) {
  MainQueue queue;
  std::vector<int> seen;
  const std::thread::id main_id = std::this_thread::get_id();
  bool all_on_main = true;
  constexpr int kCount = 2000;
  // Every post happens before the loop is stepped, so the check covers the order in which work is
  // queued and replayed. all_on_main is touched only by the posted work itself.
  std::thread worker([&] {
    for (int i = 0; i < kCount; ++i) {
      queue.post([&, i] {
        all_on_main = all_on_main && std::this_thread::get_id() == main_id;
        seen.push_back(i);
      });
    }
  });
  worker.join();
  // Posted after the join, so it must run after all 2000 of the worker's items, which makes
  // seen[2000] equal 2000.
  queue.post([&] { seen.push_back(kCount); });  // from the main thread, after the worker's
  while (static_cast<int>(seen.size()) < kCount + 1) g_main_context_iteration(nullptr, TRUE);
  ASSERT_EQ(static_cast<int>(seen.size()), kCount + 1);
  for (int i = 0; i <= kCount; ++i) ASSERT_EQ(seen[i], i);
  EXPECT_TRUE(all_on_main);
}

// Consecutive events arrive in batches; work posted between them keeps its place.
TEST(MainQueue, BatchesConsecutiveEventsWithoutReordering) {
  MainQueue queue;
  std::vector<std::string> seen;
  std::vector<std::size_t> batches;
  // The sink gets runs of consecutive events, at most kEventBatch per call, and plain work between
  // events ends a run. Here that gives a batch of 2, the answer, then kEventBatch+1 b events split
  // as kEventBatch and then 1.
  queue.set_event_sink([&](std::vector<QueuedEvent>& events) {
    batches.push_back(events.size());
    for (auto& e : events) seen.push_back(e.name + "=" + e.payload);
  });
  std::thread worker([&] {
    queue.post_event("a", "1");
    queue.post_event("a", "2");
    queue.post([&] { seen.push_back("answer"); });
    for (std::size_t i = 0; i < MainQueue::kEventBatch + 1; ++i) queue.post_event("b", std::to_string(i));
  });
  worker.join();
  const std::size_t total = 2 + 1 + MainQueue::kEventBatch + 1;
  while (seen.size() < total) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(seen[0], "a=1");
  EXPECT_EQ(seen[1], "a=2");
  EXPECT_EQ(seen[2], "answer");
  for (std::size_t i = 0; i <= MainQueue::kEventBatch; ++i) EXPECT_EQ(seen[3 + i], "b=" + std::to_string(i));
  EXPECT_EQ(batches, (std::vector<std::size_t>{2, MainQueue::kEventBatch, 1}));
}

}  // namespace
}  // namespace qv::shell
