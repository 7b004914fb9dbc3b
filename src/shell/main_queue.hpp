// One ordered queue of work for the GTK main thread. Anything posted from any thread runs on the main
// loop in the order it was posted, so answers and events reach the page in the order they were sent.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qv::shell {

struct QueuedEvent {
  std::string name;
  std::string payload;
};

class MainQueue {
 public:
  void post(std::function<void()> work);
  // Posts an event. Events posted one after another with no other work between them reach the event sink
  // together (up to kEventBatch at a time), still in order and still after everything posted before them,
  // so a flood of events costs the page one delivery per batch instead of one per event.
  void post_event(std::string name, std::string payload);
  // Receives each batch of events on the main loop. Set it before the first event is posted.
  void set_event_sink(std::function<void(std::vector<QueuedEvent>&)> sink);

  static constexpr std::size_t kEventBatch = 256;

 private:
  struct Item {
    std::function<void()> work;       // set: plain work
    std::vector<QueuedEvent> events;  // otherwise: a batch of events
  };
  void schedule_locked();
  static int drain(void* self);
  std::mutex mu_;
  std::deque<Item> items_;
  std::function<void(std::vector<QueuedEvent>&)> sink_;
  bool scheduled_ = false;
};

}  // namespace qv::shell
