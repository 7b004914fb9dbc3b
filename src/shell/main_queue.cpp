#include "shell/main_queue.hpp"

#include <glib.h>

namespace qv::shell {

void MainQueue::post(std::function<void()> work) {
  std::lock_guard lk(mu_);
  items_.push_back(std::move(work));
  if (!scheduled_) {
    scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, reinterpret_cast<GSourceFunc>(&MainQueue::drain), this, nullptr);
  }
}

int MainQueue::drain(void* p) {
  auto* self = static_cast<MainQueue*>(p);
  for (;;) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lk(self->mu_);
      if (self->items_.empty()) {
        self->scheduled_ = false;
        return G_SOURCE_REMOVE;
      }
      batch.swap(self->items_);
    }
    for (auto& f : batch) f();
  }
}

}  // namespace qv::shell
