// One ordered queue of work for the GTK main thread. Anything posted from any thread runs on the main
// loop in the order it was posted, so answers and events reach the page in the order they were sent.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace qv::shell {

class MainQueue {
 public:
  void post(std::function<void()> work);

 private:
  static int drain(void* self);
  std::mutex mu_;
  std::deque<std::function<void()>> items_;
  bool scheduled_ = false;
};

}  // namespace qv::shell
