// The one sign-in slot of the process: at most one sign-in intent in flight.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "util/async.hpp"

namespace qv {

struct InflightIntent {
  std::string name;
  std::chrono::steady_clock::time_point started;
  std::uint64_t generation;
};

struct AuthLockState {
  // Raised by cancel_inflight_intent; the Microsoft sign-in waits on it while it polls.
  std::shared_ptr<async::Notify> cancel = std::make_shared<async::Notify>();
  // The slot: guarded by slot_mutex, held only to look at or replace `slot`.
  async::AsyncMutex slot_mutex;
  std::optional<InflightIntent> slot;
  std::atomic<std::uint64_t> next_generation{1};
};

}  // namespace qv
