#include "core/update/start.hpp"

#include <atomic>
#include <boost/asio/post.hpp>
#include <mutex>
#include <utility>

#include "core/update/install.hpp"
#include "util/async.hpp"
#include "util/write_queue.hpp"

namespace qv::update {
namespace fs = std::filesystem;

struct StartPolicy::Confirmation {
  std::atomic<bool> done{false};
  std::mutex mutex;
  bool started = false;
  // Answers that came while the confirmation was being written, in their order.
  std::vector<std::function<void()>> held;
};

namespace {

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

StartPolicy::StartPolicy(std::optional<fs::path> app_dir, RunningProgram program)
    : app_dir_(std::move(app_dir)), program_(std::move(program)), confirmation_(std::make_shared<Confirmation>()) {}

void StartPolicy::at_start() {
  if (!app_dir_) return;
  auto back = recover_failed_start(*app_dir_);
  if (!back) {
    // Should this program die before its page gets an answer, the next start goes back. (After a way back
    // `current` is the last good version or gone, and this start is no trial.)
    if (program_.exe.empty()) return;
    if (auto recorded = record_own_trial(*app_dir_, program_.exe); !recorded) {
      program_.diag("새 버전의 시작을 기록하지 못했습니다: " + recorded.error());
    }
    return;
  }
  if (!back->good) {
    program_.diag("새 버전 " + back->failed + "이(가) 시작되지 않아 다시 시작하지 않습니다");
    return;
  }
  program_.diag("새 버전이 시작되지 않아 " + *back->good + "(으)로 돌아갑니다");
  // A start of the failed version's own program (or of an older version folder) runs the last good one.
  if (program_.exe.empty() || program_.args.empty()) return;
  std::error_code ec;
  const fs::path installed = fs::weakly_canonical(*app_dir_, ec);
  if (ec) return;
  const fs::path inside = program_.exe.lexically_relative(installed);
  if (inside.empty() || inside.begin()->string() == "..") return;  // not started from the install folder
  const fs::path next = fs::weakly_canonical(restart_program(program_.exe, *app_dir_, true), ec);
  if (ec || next == program_.exe || next.lexically_relative(installed).begin()->string() == "..") return;
  std::vector<std::string> args = program_.args;
  std::vector<std::string> environment = program_.environment();
  auto argv = pointers(args);
  auto envp = pointers(environment);
  program_.exec(next.c_str(), argv.data(), envp.data());
  program_.diag("이전 버전을 시작할 수 없습니다: " + next.string());
}

void StartPolicy::at_setup() {
  owned_window_ = true;
  if (!app_dir_) return;
  boost::asio::post(async::Runtime::shared().blocking_pool(), [app = *app_dir_] { remove_leftovers(app); });
}

void StartPolicy::at_end() const {
  if (app_dir_ && !owned_window_) withdraw_trial(*app_dir_);
}

void StartPolicy::answered(std::function<void()> deliver) {
  auto c = confirmation_;
  if (!c->done) {
    std::unique_lock lock(c->mutex);
    if (!c->done) {
      c->held.push_back(std::move(deliver));
      if (std::exchange(c->started, true)) return;  // delivered with the first one
      lock.unlock();
      // The first answer: the confirmation is written on the pool, then every answer held meanwhile goes.
      auto confirm = [c, app = app_dir_, exe = program_.exe, diag = program_.diag] {
        if (app && !exe.empty()) {
          if (auto done = confirm_start(*app, exe); !done) {
            diag("이 버전이 잘 시작되었다는 기록을 남기지 못했습니다: " + done.error());
          }
        }
        std::vector<std::function<void()>> held;
        {
          std::lock_guard relock(c->mutex);
          c->done = true;
          held.swap(c->held);
        }
        for (auto& d : held) d();
      };
      async::post_write(std::move(confirm));  // the end of the program waits for it, queued or begun
      return;
    }
  }
  deliver();
}

fs::path StartPolicy::next_program(const fs::path& exe, bool installed) const {
  if (!app_dir_) return exe;
  fs::path next = restart_program(exe, *app_dir_, installed);
  // A start of a version that has not started well yet is a trial: should it die before its page gets an
  // answer, the next start goes back.
  if (next != exe) {
    if (auto recorded = record_trial(*app_dir_); !recorded) {
      program_.diag("새 버전의 시작을 기록하지 못했습니다: " + recorded.error());
    }
  }
  return next;
}

}  // namespace qv::update
