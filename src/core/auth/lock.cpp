/*
 * Keeps the process-wide sign-in slot in AuthLockState. acquire_intent fills an empty slot with a
 * name, start time and fresh generation. release_intent and intent_timeout_task empty it only if
 * it still holds what they were started for, and cancel_inflight_intent empties it whoever holds
 * it. Every slot change happens under the async slot_mutex, while the list of sign-in stop signals
 * has its own std::mutex, so forget_sign_in can run without awaiting.
 */
#include "core/auth/lock.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace qv {

async::Task<Acquired> acquire_intent(std::shared_ptr<AuthLockState> state, std::string name,
                                     std::chrono::steady_clock::time_point now,
                                     std::shared_ptr<async::StopSignal> sign_in) {
  auto guard = co_await state->slot_mutex.lock();
  if (state->slot) co_return Acquired(std::in_place_index<1>, state->slot->name);
  // fetch_add returns the value before the increment, so generations start at 1 and each
  // acquisition gets a distinct number for release to compare against.
  const std::uint64_t generation = state->next_generation.fetch_add(1);
  state->slot = InflightIntent{std::move(name), now, generation};
  // The signal is registered while slot_mutex is still held, so a concurrent cancel either runs
  // before the slot is taken or finds the signal in the list.
  if (sign_in) {
    std::lock_guard lk(state->sign_ins_mutex);
    state->sign_ins.push_back(std::move(sign_in));
  }
  co_return Acquired(std::in_place_index<0>, Intent{generation, now});
}

async::Task<void> release_intent(std::shared_ptr<AuthLockState> state, std::uint64_t generation) {
  auto guard = co_await state->slot_mutex.lock();
  // A different generation means the slot was emptied and retaken since; clearing it would free
  // another intent's slot.
  if (state->slot && state->slot->generation == generation) state->slot.reset();
}

void forget_sign_in(AuthLockState& state, const std::shared_ptr<async::StopSignal>& sign_in) {
  std::lock_guard lk(state.sign_ins_mutex);
  std::erase(state.sign_ins, sign_in);
}

async::Task<void> cancel_inflight_intent(std::shared_ptr<AuthLockState> state) {
  {
    auto guard = co_await state->slot_mutex.lock();
    state->slot.reset();
    // Lock order is slot_mutex then sign_ins_mutex, as in acquire_intent. Signals are raised but
    // stay listed; each sign-in removes its own through forget_sign_in.
    std::lock_guard lk(state->sign_ins_mutex);
    for (const auto& s : state->sign_ins) s->raise();
  }
  // The broadcast is raised only after both locks are dropped.
  state->cancel->notify_all();
}

async::Task<void> intent_timeout_task(AppHandle app, std::shared_ptr<AuthLockState> state, std::string name,
                                      std::chrono::steady_clock::time_point started,
                                      std::shared_ptr<async::Clock> clock) {
  co_await clock->sleep_for(kIntentTimeout);
  bool emptied = false;
  {
    auto guard = co_await state->slot_mutex.lock();
    // Name and start time must both match, so a timer from an earlier intent does not free a later
    // intent of the same name.
    if (state->slot && state->slot->name == name && state->slot->started == started) {
      state->slot.reset();
      emptied = true;
    }
  }
  // The event is sent outside the lock, only when this task emptied the slot, and is skipped when
  // app is empty.
  if (emptied && app) (void)app->emit(kEventIntentTimeout, nlohmann::json{{"intent", name}}.dump());
}

std::string busy_text(const std::string& holder) { return "AUTH_BUSY:" + holder; }

}  // namespace qv
