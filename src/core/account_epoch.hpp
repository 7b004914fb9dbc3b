// The account epoch: raised by every logout (and by forgetting a refused refresh token). A write that
// belongs to the signed-in account reads the epoch before it reads any token and stores only while the
// epoch is unchanged, so a logout is never undone by work that was under way when it came.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace qv {

class AccountEpoch {
 public:
  std::uint64_t value() const { return value_.load(); }
  // Raises the epoch; writes that checked the old value afterwards are refused.
  void raise() {
    std::lock_guard lk(mu_);
    value_.fetch_add(1);
  }
  // Runs `forget` under the commit lock and raises the epoch when it answers true.
  template <class F>
  bool forget_if(F&& forget) {
    std::lock_guard lk(mu_);
    if (!std::forward<F>(forget)()) return false;
    value_.fetch_add(1);
    return true;
  }
  // Runs `write` under the commit lock only while the epoch is still `epoch`; false otherwise.
  template <class F>
  bool commit_if(std::uint64_t epoch, F&& write) {
    std::lock_guard lk(mu_);
    if (value_.load() != epoch) return false;
    std::forward<F>(write)();
    return true;
  }

 private:
  std::mutex mu_;
  std::atomic<std::uint64_t> value_{0};
};

// The process's account epoch, shared by the account state and the silent renewal of the launcher token.
inline const std::shared_ptr<AccountEpoch>& process_account_epoch() {
  static const std::shared_ptr<AccountEpoch> epoch = std::make_shared<AccountEpoch>();
  return epoch;
}

}  // namespace qv
