// An application handle for tests: records every event and folder opened.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/app.hpp"

namespace qv::test {

// Events and opened folders share one mutex, so a test can read them while other threads keep
// emitting.
class RecordingApp : public App {
 public:
  bool fail_sends = false;

  bool emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lk(mu_);
    // With fail_sends set, emit reports failure and records nothing.
    if (fail_sends) return false;
    events_.emplace_back(std::string(event), std::move(payload_json));
    return true;
  }
  // Window calls succeed and are not recorded.
  bool focus_window(std::string_view) override { return true; }
  bool open_devtools(std::string_view) override { return true; }
  std::optional<std::string> open_folder(const std::filesystem::path& folder) override {
    std::lock_guard lk(mu_);
    opened_.push_back(folder);
    // No error text, so every open succeeds.
    return std::nullopt;
  }
  // Copies taken under the lock.
  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard lk(mu_);
    return events_;
  }
  std::vector<std::filesystem::path> opened() {
    std::lock_guard lk(mu_);
    return opened_;
  }

 private:
  std::mutex mu_;
  std::vector<std::pair<std::string, std::string>> events_;
  std::vector<std::filesystem::path> opened_;
};

}  // namespace qv::test
