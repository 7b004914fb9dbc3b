// Writes that wait in a queue before they begin (on the blocking pool, or as work for the runtime): each
// counts as a write in flight (async::WriteInFlight) from the moment it is queued, not only once it has begun,
// so that the end of the program waits for it.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "util/async.hpp"

namespace qv::async {

// The count of one queued write, handed along with its work; the write is counted until the last holder ends.
using QueuedWrite = std::shared_ptr<WriteInFlight>;
inline QueuedWrite queued_write() { return std::make_shared<WriteInFlight>(); }

// run_blocking for a write: counted from this call, while it waits in the pool's queue too, until f has
// returned.
template <class F>
auto run_blocking_write(F f, asio::thread_pool* pool = nullptr) -> Task<std::invoke_result_t<F&>> {
  auto job = [fn = std::move(f), writing = queued_write()]() mutable { return fn(); };
  return run_blocking(std::move(job), pool);
}

// Posts f() to the blocking pool as a write, counted from this call until f has returned.
template <class F>
void post_write(F f) {
  asio::post(Runtime::shared().blocking_pool(), [fn = std::move(f), writing = queued_write()]() mutable { fn(); });
}

}  // namespace qv::async
