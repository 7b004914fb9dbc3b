// The end of the event loop while writes still wait behind busy work: a sign-in's keyring store whose command
// waits for a worker of the runtime, and a record whose write waits for a thread of the blocking pool. Both
// are written before the end of the loop has returned. Runs against a real keyring (through
// tests/services/with-private-keyring.sh).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "commands.hpp"
#include "core/auth/lock.hpp"
#include "core/credential_store.hpp"
#include "core/endpoints.hpp"
#include "core/files.hpp"
#include "lib.hpp"
#include "util/async.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;

// Keeps every thread of the executor busy for a while: `jobs` jobs of `each`, queued in front of what comes next.
template <class Executor>
void keep_busy(const Executor& ex, int jobs, std::chrono::milliseconds each) {
  for (int i = 0; i < jobs; ++i) boost::asio::post(ex, [each] { std::this_thread::sleep_for(each); });
}

// Calls a command and waits for its answer.
std::string call(const commands::Context& ctx, const std::string& name, nlohmann::json args) {
  auto answer = std::make_shared<std::promise<std::string>>();
  auto answered = answer->get_future();
  commands::handle(ctx, commands::Call{name, std::move(args),
                                       [answer](bool, std::string json) { answer->set_value(std::move(json)); }});
  return answered.get();
}

TEST(ExitWithQueuedWrites, ASignInsKeyringStoreQueuedBehindBusyWorkersIsStored) {
  auto store = make_secret_service_store();
  ASSERT_TRUE(store->remove(TokenKind::Launcher));
  commands::Context ctx{nullptr, std::make_shared<AuthLockState>()};
  const auto begun = nlohmann::json::parse(call(ctx, "begin_discord_link", nlohmann::json::object()));
  const std::string state = begun.at("state");
  const std::string token = std::string(endpoints_config::kLauncherTokenPrefix) + "-stored-at-exit";

  // The window closes while the sign-in's command waits for the runtime's workers.
  keep_busy(async::Runtime::shared().executor(), 16, 60ms);
  commands::handle(
      ctx, commands::Call{"complete_discord_link",
                          {{"callbackUrl", "ostrel-launcher://auth/callback?token=" + token + "&state=" + state},
                           {"state", state}},
                          [](bool, std::string) {}});
  on_run_event(nullptr, shell::RunEvent::Exit);

  auto stored = store->get(TokenKind::Launcher);
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(stored->value_or("(none)"), token);
}

async::Task<void> write_record(std::filesystem::path file) {
  auto writing = write_atomic(std::move(file), "{\"kept\":true}");
  (void)co_await std::move(writing);
}

TEST(ExitWithQueuedWrites, ARecordQueuedBehindABusyPoolIsWritten) {
  const auto file =
      std::filesystem::temp_directory_path() / ("qv-exit-record-" + std::to_string(::getpid())) / "session.json";
  std::filesystem::remove_all(file.parent_path());

  // The window closes while the record's write waits for a thread of the blocking pool.
  keep_busy(async::Runtime::shared().blocking_pool().get_executor(), 48, 60ms);
  boost::asio::io_context task;
  async::spawn(task.get_executor(), write_record(file));
  task.poll();  // the task has asked for the write and waits for it
  on_run_event(nullptr, shell::RunEvent::Exit);

  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "{\"kept\":true}");
  task.run();
  std::filesystem::remove_all(file.parent_path());
}

}  // namespace
}  // namespace qv
