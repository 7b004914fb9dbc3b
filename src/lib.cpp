#include "lib.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "commands.hpp"
#include "config/app_config.hpp"
#include "core/auth/account.hpp"
#include "core/auth/lock.hpp"
#include "core/auth/push.hpp"
#include "core/auth/ws_client.hpp"
#include "core/endpoints.hpp"
#include "core/folders.hpp"
#include "util/diag.hpp"

namespace qv {

// The core keeps its own copies of the identity; they must be the configuration's.
static_assert(std::string_view(kAppIdentifier) == config::kIdentifier);

async::SetOnce<AppHandle>& trace_app_handle() {
  static async::SetOnce<AppHandle> cell;
  return cell;
}

async::SetOnce<AppHandle>& push_app_handle() {
  static async::SetOnce<AppHandle> cell;
  return cell;
}

async::SetOnce<std::filesystem::path>& skins_dir() {
  static async::SetOnce<std::filesystem::path> cell;
  return cell;
}

async::StopSignal& push_stop_signal() {
  static async::StopSignal signal;
  return signal;
}

void setup_app_with(const AppHandle& app, SetupPorts& ports, SetupCells cells) {
  // 1. The deep-link scheme, registered for the current user; a failure is only reported. The file work
  // runs off the main thread so the window is not held up by it.
  ports.register_deep_links([&ports](std::optional<std::string> failure) {
    if (failure) ports.diag("deep-link register_all 실패: " + *failure);
  });
  // 2. The handle for the sign-in trace events.
  cells.trace.set(app);
  record_trace_handle(app);
  // 3. The application data folder.
  auto data = ports.app_data_dir();
  if (!data) {
    ports.diag("스킨 캐시 위치 조회 실패: " + data.error());
  } else {
    const std::filesystem::path skins = *data / "skins";
    // 4. The own-skin record from own.json; from here on profile reads keep the file up to date.
    if (auto own = load_own_skin(skins)) own_skin_record().loaded(std::move(*own));
    record_skins_dir(skins);
    // 5.
    cells.skins.set(skins);
  }
  // 6. The handle for the push-channel events; only the store that fills the cell starts the tasks.
  if (!cells.push.set(app)) ports.start_push_tasks(app);
  // 7. The adoption of a game that outlived the last run: spawn(adopt_running_game(app)) on every run.
  // 8. Developer tools, only when MC_LAUNCHER_DEVTOOLS is exactly "1".
  if (auto v = ports.env("MC_LAUNCHER_DEVTOOLS"); v && *v == "1") app->open_devtools(config::kMainWindowLabel);
}

namespace {

// Lives for the process: the deep-link registration reports through it after setup has returned.
class RealSetupPorts final : public SetupPorts {
 public:
  void register_deep_links(std::function<void(std::optional<std::string>)> done) override {
    boost::asio::post(async::Runtime::shared().blocking_pool(),
                      [done = std::move(done)] { done(shell::deep_link_register_all()); });
  }
  qv::expected<std::filesystem::path, std::string> app_data_dir() override { return qv::app_data_dir(); }
  std::optional<std::string> env(const char* name) override {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  }
  void diag(const std::string& line) override { qv::diag(line); }
  void start_push_tasks(const AppHandle& app) override {
    PushEnv env{services(), &push_stop_signal(), [app] { return app; }};
    async::spawn(ws_reconnect_loop(env, &run_ws_client));
    async::spawn(identity_sync_loop(env));
  }
};

// Until the game-asset module lands every request finds nothing.
async::Task<void> serve_asset_request(AppHandle, shell::AssetRequest, shell::AssetResponder responder) {
  responder.respond(404, "text/plain; charset=utf-8", "not found");
  co_return;
}

[[noreturn]] void fail_start(const std::string& text) {
  std::fputs((text + "\n").c_str(), stderr);
  std::exit(101);
}

struct ConfigJob {
  std::optional<config::AppContext> context;
};

void* build_config_thread(void* p) {
  auto* job = static_cast<ConfigJob*>(p);
  auto built = config::build_app_context();
  if (!built) fail_start("failed to create the generated context: " + built.error());
  job->context.emplace(std::move(*built));
  return nullptr;
}

// Builds the configuration on a thread with an 8 MiB stack and waits for it.
config::AppContext build_config_on_own_thread() {
  ConfigJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, &build_config_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fail_start("failed to spawn the 8 MiB thread that builds the configuration");
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

}  // namespace

void setup_app(const AppHandle& app) {
  static RealSetupPorts ports;
  setup_app_with(app, ports, {trace_app_handle(), push_app_handle(), skins_dir()});
}

void on_run_event(const AppHandle&, shell::RunEvent event) {
  if (event == shell::RunEvent::ExitRequested) push_stop_signal().raise();
}

void handle_asset_request(const AppHandle& app, shell::AssetRequest request, shell::AssetResponder responder) {
  async::spawn(serve_asset_request(app, std::move(request), std::move(responder)));
}

void run() {
  shell::mark_startup("main");
  // 1. The shell's default builder.
  shell::Builder builder;
  builder
      // 2. One instance: a second start hands over its command line; here window "main" takes the focus.
      .single_instance(
          [](const AppHandle& app, const std::vector<std::string>&) { app->focus_window(config::kMainWindowLabel); })
      // 3.
      .deep_link()
      // 4.
      .opener()
      // 5. The one sign-in slot, in its initial state.
      .manage(std::make_shared<AuthLockState>())
      // 6.
      .asynchronous_uri_scheme(std::string(config::kAssetScheme), &handle_asset_request)
      // 7.
      .setup(&setup_app)
      // 8.
      .updater()
      // 9.
      .process()
      // 10.
      .command_handler([](const AppHandle& app, const shell::ManagedState& managed, commands::Call call) {
        return commands::handle(commands::Context{app, managed.auth_lock}, std::move(call));
      });
  // 11.
  config::AppContext context = build_config_on_own_thread();
  shell::mark_startup("configured");
  // 12.
  auto application = builder.build(std::move(context));
  if (!application) fail_start("error while building Quorvane 런처: " + application.error());
  // 13.
  application->run(&on_run_event);
}

}  // namespace qv
