#include "shell/main_queue.hpp"

#include <glib.h>
#include <gtest/gtest.h>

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
  std::thread worker([&] {
    for (int i = 0; i < kCount; ++i) {
      queue.post([&, i] {
        all_on_main = all_on_main && std::this_thread::get_id() == main_id;
        seen.push_back(i);
      });
    }
  });
  worker.join();
  queue.post([&] { seen.push_back(kCount); });  // from the main thread, after the worker's
  while (static_cast<int>(seen.size()) < kCount + 1) g_main_context_iteration(nullptr, TRUE);
  ASSERT_EQ(static_cast<int>(seen.size()), kCount + 1);
  for (int i = 0; i <= kCount; ++i) ASSERT_EQ(seen[i], i);
  EXPECT_TRUE(all_on_main);
}

}  // namespace
}  // namespace qv::shell
