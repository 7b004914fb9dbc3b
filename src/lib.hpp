// The application entry: assembles the desktop application, runs it, and starts the background work
// once the window exists.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/app.hpp"
#include "shell/shell.hpp"
#include "util/async.hpp"
#include "util/expected.hpp"

namespace qv {

// Process-wide cells, filled by the only run of setup_app and never cleared.
async::SetOnce<AppHandle>& trace_app_handle();
async::SetOnce<AppHandle>& push_app_handle();
async::SetOnce<std::filesystem::path>& skins_dir();
// Raised when the application is asked to exit; stays raised (the process is ending), so a wait that
// starts after it ends at once too.
async::StopSignal& push_stop_signal();

// Assembles the application, builds its configuration on a thread of its own (8 MiB stack) and runs the
// event loop until it ends. A failure to build ends the process with status 101.
void run();

// The setup hook: runs once on the main thread when the event loop is ready and window "main" exists.
void setup_app(const AppHandle& app);

// The run-event callback: raises push_stop_signal on the exit request. Once the event loop has ended it waits,
// bounded, for the push channel's close and for the writes still in flight, before the process ends or a
// restart replaces it.
void on_run_event(const AppHandle& app, shell::RunEvent event);

// The handler of the game-asset scheme: starts one task per request and returns at once.
void handle_asset_request(const AppHandle& app, shell::AssetRequest request, shell::AssetResponder responder);

// What setup_app needs from the outside world, so its order can be checked against fakes.
class SetupPorts {
 public:
  virtual ~SetupPorts() = default;
  // Registers the deep-link schemes and then calls done with the failure's text (or nothing). The work may
  // finish later on another thread; done may then run there.
  virtual void register_deep_links(std::function<void(std::optional<std::string>)> done) = 0;
  virtual qv::expected<std::filesystem::path, std::string> app_data_dir() = 0;
  virtual std::optional<std::string> env(const char* name) = 0;
  virtual void diag(const std::string& line) = 0;
  // Starts the adoption of a game that outlived the last run (a task of its own).
  virtual void start_adoption(const AppHandle& app) = 0;
  // Starts the push channel's two tasks (reconnect loop, then identity timer) with this handle.
  virtual void start_push_tasks(const AppHandle&) {}
};

struct SetupCells {
  async::SetOnce<AppHandle>& trace;
  async::SetOnce<AppHandle>& push;
  async::SetOnce<std::filesystem::path>& skins;
};

void setup_app_with(const AppHandle& app, SetupPorts& ports, SetupCells cells);

}  // namespace qv
