// The one sign-in slot of the process: at most one sign-in intent in flight.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/app.hpp"
#include "util/async.hpp"

namespace qv {

struct InflightIntent {
  std::string name;
  std::chrono::steady_clock::time_point started;
  std::uint64_t generation;
};

struct AuthLockState {
  // Raised by cancel_inflight_intent; wakes every task waiting on it at that moment.
  std::shared_ptr<async::Notify> cancel = std::make_shared<async::Notify>();
  // The slot: guarded by slot_mutex, held only to look at or replace `slot`.
  async::AsyncMutex slot_mutex;
  std::optional<InflightIntent> slot;
  std::atomic<std::uint64_t> next_generation{1};
  // The cancellation of every Microsoft sign-in still running, registered when it takes the slot.
  // Cancelling one stays raised, so a cancel is never lost while the sign-in is between two waits.
  std::mutex sign_ins_mutex;
  std::vector<std::shared_ptr<async::StopSignal>> sign_ins;
};

inline constexpr const char* kEventIntentTimeout = "launcher://intent-timeout";
// How long a sign-in may keep the slot before other intents may take it.
inline constexpr std::chrono::seconds kIntentTimeout{300};

// A taken slot: the intent's generation and when it was taken.
struct Intent {
  std::uint64_t generation;
  std::chrono::steady_clock::time_point started;
};
// Either the taken intent or the name of the intent that holds the slot.
using Acquired = std::variant<Intent, std::string>;

// Takes the slot under `name` when it is empty; never waits for the holder. `sign_in`, when given, is
// registered (under the slot's lock) so that cancel_inflight_intent reaches it.
async::Task<Acquired> acquire_intent(std::shared_ptr<AuthLockState> state, std::string name,
                                     std::chrono::steady_clock::time_point now,
                                     std::shared_ptr<async::StopSignal> sign_in = nullptr);
// Empties the slot only while it still holds this generation.
async::Task<void> release_intent(std::shared_ptr<AuthLockState> state, std::uint64_t generation);
// Removes a sign-in's cancellation from the registry (when the sign-in ends).
void forget_sign_in(AuthLockState& state, const std::shared_ptr<async::StopSignal>& sign_in);
// Empties the slot whoever holds it, cancels every registered sign-in and raises the broadcast.
async::Task<void> cancel_inflight_intent(std::shared_ptr<AuthLockState> state);
// Sleeps the intent time-out, then frees the slot if it still holds the intent `name` taken at
// `started`, and only then tells the interface.
async::Task<void> intent_timeout_task(AppHandle app, std::shared_ptr<AuthLockState> state, std::string name,
                                      std::chrono::steady_clock::time_point started,
                                      std::shared_ptr<async::Clock> clock);
// The refusal text of a taken slot: "AUTH_BUSY:" and the holder's name.
std::string busy_text(const std::string& holder);

}  // namespace qv
