/*
 * Tests setup_app_with against fakes of App and SetupPorts that append each call to one shared
 * Log, so the order of steps and the values handed to the ports can be compared as one list of
 * strings. FakePorts' public fields choose what each port answers and are set before setup runs.
 * Cells owns the three SetOnce slots that setup fills, and refs() hands them over by reference so
 * the test can read them afterwards. The RunEvent tests check on_run_event through
 * push_stop_signal(), whose state persists across calls, and through a WriteInFlight marker held
 * by another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib.hpp"

namespace qv {
namespace {

// Records every step setup_app takes, in order.
struct Log {
  // Shared by reference between FakeApp and FakePorts, so their entries interleave in the real
  // call order.
  std::vector<std::string> steps;
};

// Only open_devtools leaves a trace; the other App calls succeed without logging, so they never
// appear in an expected list.
class FakeApp : public App {
 public:
  explicit FakeApp(Log& log) : log_(log) {}
  bool emit(std::string_view, std::string) override { return true; }
  bool focus_window(std::string_view) override { return true; }
  // The label goes into the entry, so "devtools main" in a test also checks which window label
  // setup asked for.
  bool open_devtools(std::string_view label) override {
    log_.steps.push_back("devtools " + std::string(label));
    return true;
  }
  std::optional<std::string> open_folder(const std::filesystem::path&) override { return std::nullopt; }

 private:
  Log& log_;
};

class FakePorts : public SetupPorts {
 public:
  explicit FakePorts(Log& log) : log_(log) {}
  // A set value is passed to the deep-link callback as the failure text; nullopt means success.
  std::optional<std::string> register_failure;
  // Assigning an unexpected error here makes app_data_dir fail, as
  // FailuresAreReportedAndSetupGoesOn does.
  qv::expected<std::filesystem::path, std::string> data_dir = std::filesystem::path("/data/com.quorvane.launcher");
  // Returned for every env lookup whatever the name; the log still records the name asked for.
  std::optional<std::string> devtools_env;

  // done is called before this returns, so a failure's diag entry lands right after this step in
  // the log.
  void register_deep_links(std::function<void(std::optional<std::string>)> done) override {
    log_.steps.push_back("register deep links");
    done(register_failure);
  }
  qv::expected<std::filesystem::path, std::string> app_data_dir() override {
    log_.steps.push_back("app data dir");
    return data_dir;
  }
  std::optional<std::string> env(const char* name) override {
    log_.steps.push_back(std::string("env ") + name);
    return devtools_env;
  }
  void diag(const std::string& line) override { log_.steps.push_back("diag " + line); }
  void start_adoption(const AppHandle&) override { log_.steps.push_back("start adoption"); }

 private:
  Log& log_;
};

// refs() builds SetupCells from references to these members, so Cells must outlive the setup call.
struct Cells {
  async::SetOnce<AppHandle> trace, push;
  async::SetOnce<std::filesystem::path> skins;
  SetupCells refs() { return {trace, push, skins}; }
};

// The expected order is deep links, data folder, adoption, devtools variable, devtools; the skins
// cell is the data folder joined with "skins".
TEST(SetupApp, RunsItsStepsInOrder) {
  Log log;
  auto app = std::make_shared<FakeApp>(log);
  FakePorts ports(log);
  ports.devtools_env = "1";
  Cells cells;
  setup_app_with(app, ports, cells.refs());
  EXPECT_EQ(log.steps, (std::vector<std::string>{"register deep links", "app data dir", "start adoption",
                                                 "env MC_LAUNCHER_DEVTOOLS", "devtools main"}));
  EXPECT_EQ(cells.trace.get().value(), app);
  EXPECT_EQ(cells.push.get().value(), app);
  EXPECT_EQ(cells.skins.get().value(), std::filesystem::path("/data/com.quorvane.launcher/skins"));
}

// Each failing port is followed at once by its diag line and setup keeps going; devtools_env stays
// unset, so the log ends at the env lookup.
TEST(SetupApp, FailuresAreReportedAndSetupGoesOn) {
  Log log;
  auto app = std::make_shared<FakeApp>(log);
  FakePorts ports(log);
  ports.register_failure = "no desktop";
  ports.data_dir = qv::unexpected(std::string("no home"));
  Cells cells;
  setup_app_with(app, ports, cells.refs());
  EXPECT_EQ(log.steps, (std::vector<std::string>{"register deep links", "diag deep-link register_all 실패: no desktop",
                                                 "app data dir", "diag 스킨 캐시 위치 조회 실패: no home",
                                                 "start adoption", "env MC_LAUNCHER_DEVTOOLS"}));
  EXPECT_TRUE(cells.trace.is_set());
  EXPECT_TRUE(cells.push.is_set());
  EXPECT_FALSE(cells.skins.is_set()) << "skins are unavailable without the data folder";
}

// Only the exact text "1" opens the tools: surrounding spaces, "11", "true", empty and unset do
// not. Opening is detected from the last log entry, because the devtools step comes last.
TEST(SetupApp, DeveloperToolsOnlyForExactlyOne) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"1", true}, {std::nullopt, false}, {"true", false}, {"11", false}, {" 1", false}, {"1 ", false}, {"", false},
  };
  for (const auto& [value, opens] : cases) {
    Log log;
    FakePorts ports(log);
    ports.devtools_env = value;
    Cells cells;
    setup_app_with(std::make_shared<FakeApp>(log), ports, cells.refs());
    bool opened = !log.steps.empty() && log.steps.back() == "devtools main";
    EXPECT_EQ(opened, opens) << (value ? *value : "(unset)");
  }
}

// push is a SetOnce filled beforehand with first, so setup's own set leaves first in place.
TEST(SetupApp, APushHandleStoredEarlierStays) {
  Log log;
  FakePorts ports(log);
  Cells cells;
  auto first = std::make_shared<FakeApp>(log);
  cells.push.set(first);
  setup_app_with(std::make_shared<FakeApp>(log), ports, cells.refs());
  EXPECT_EQ(cells.push.get().value(), first);
}

// Exit alone does not raise the signal; ExitRequested does, and a later wait then returns at once.
TEST(RunEvent, ExitRequestRaisesTheStopSignalAndLaterWaitsEndAtOnce) {
  EXPECT_FALSE(push_stop_signal().raised());
  on_run_event(nullptr, shell::RunEvent::Exit);
  EXPECT_FALSE(push_stop_signal().raised());
  on_run_event(nullptr, shell::RunEvent::ExitRequested);
  EXPECT_TRUE(push_stop_signal().raised());
  async::block_on(push_stop_signal().wait());  // would hang if the signal left no mark
}

// The end of the event loop comes before the process ends without joining its threads, and before a restart's
// exec: a write still in flight (a keyring entry, a record) is waited for.
TEST(RunEvent, TheLoopsEndWaitsForTheWritesInFlight) {
  // The writer ends the write after 200 ms by destroying the marker; handling Exit must block
  // until then, so written is already true when it is checked.
  auto writing = std::make_unique<async::WriteInFlight>();
  std::atomic<bool> written{false};
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    written = true;
    writing.reset();
  });
  on_run_event(nullptr, shell::RunEvent::Exit);
  EXPECT_TRUE(written);
  writer.join();
}

}  // namespace
}  // namespace qv
