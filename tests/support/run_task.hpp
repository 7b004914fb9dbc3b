// Runs a task on the shared runtime and waits for its result from the test's thread; tasks it spawns
// keep running there after it has answered.
#pragma once

#include <exception>
#include <future>
#include <memory>

#include "util/async.hpp"

namespace qv::test {

namespace detail {
template <class T>
async::Task<void> fulfil(async::Task<T> task, std::shared_ptr<std::promise<T>> promise) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      promise->set_value();
    } else {
      T value = co_await std::move(task);
      promise->set_value(std::move(value));
    }
  } catch (...) {
    promise->set_exception(std::current_exception());
  }
}
}  // namespace detail

template <class T>
std::future<T> start(async::Task<T> task) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  async::spawn(detail::fulfil<T>(std::move(task), promise));
  return future;
}

template <class T>
T run(async::Task<T> task) {
  return start(std::move(task)).get();
}

}  // namespace qv::test
