/*
 * Work and events from any thread are appended under one mutex to a deque, and the first post
 * after the queue empties schedules a single idle callback on the GLib main loop. drain takes the
 * whole deque at once and runs it outside the lock, looping until it finds the deque empty, so
 * items posted meanwhile run in the same callback and in posting order.
 */
#include "shell/main_queue.hpp"

#include <glib.h>

#include <exception>
#include <string>

#include "util/diag.hpp"

namespace qv::shell {

void MainQueue::post(std::function<void()> work) {
  std::lock_guard lk(mu_);
  items_.push_back(Item{std::move(work), {}});
  schedule_locked();
}

void MainQueue::post_event(std::string name, std::string payload) {
  std::lock_guard lk(mu_);
  // A new event item starts when the queue is empty, the last item is plain work, or the last
  // batch is full; e.g. a 257th event in a row opens a second batch.
  if (items_.empty() || items_.back().work || items_.back().events.size() >= kEventBatch) items_.push_back(Item{});
  items_.back().events.push_back(QueuedEvent{std::move(name), std::move(payload)});
  schedule_locked();
}

void MainQueue::set_event_sink(std::function<void(std::vector<QueuedEvent>&)> sink) {
  std::lock_guard lk(mu_);
  sink_ = std::move(sink);
}

void MainQueue::schedule_locked() {
  if (!scheduled_) {
    scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, reinterpret_cast<GSourceFunc>(&MainQueue::drain), this, nullptr);
  }
}

int MainQueue::drain(void* p) {
  auto* self = static_cast<MainQueue*>(p);
  for (;;) {
    std::deque<Item> batch;
    std::function<void(std::vector<QueuedEvent>&)> sink;
    {
      std::lock_guard lk(self->mu_);
      if (self->items_.empty()) {
        // Cleared under the same lock that saw the queue empty, so a racing post either lands
        // before the swap or schedules a fresh callback.
        self->scheduled_ = false;
        return G_SOURCE_REMOVE;
      }
      batch.swap(self->items_);
      // The sink is copied under the lock, so set_event_sink can run during delivery.
      sink = self->sink_;
    }
    // An exception may not leave a main-loop callback (it would end the process): it is reported and the
    // queue goes on with the next item.
    for (auto& item : batch) {
      try {
        if (item.work) {
          item.work();
        } else if (sink) {
          sink(item.events);
        }
      } catch (const std::exception& e) {
        diag(std::string("main-thread work failed: ") + e.what());
      }
    }
  }
}

}  // namespace qv::shell
