#include "lib.hpp"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "config/app_config.hpp"
#include "core/auth/account.hpp"
#include "core/auth/lock.hpp"
#include "core/auth/logout.hpp"
#include "core/auth/profile.hpp"
#include "core/auth/push.hpp"
#include "core/auth/ws_client.hpp"
#include "core/endpoints.hpp"
#include "core/folders.hpp"
#include "core/look/asset_server.hpp"
#include "core/look/game_assets.hpp"
#include "core/look/skins.hpp"
#include "core/launch/adoption.hpp"
#include "core/launch/handoff.hpp"
#include "core/sync/manifest.hpp"
#include "core/update/start.hpp"
#include "core/update/updater.hpp"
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

namespace {

// Whether the push connection is still running; the exit waits for it to send its close frame.
struct PushRunning {
  std::mutex mu;
  std::condition_variable ended;
  bool running = false;
};
PushRunning& push_running() {
  static PushRunning p;
  return p;
}

async::Task<void> push_connection(PushEnv env) {
  async::Task<void> loop = ws_reconnect_loop(std::move(env), &run_ws_client);
  co_await std::move(loop);
  auto& p = push_running();
  {
    std::lock_guard lk(p.mu);
    p.running = false;
  }
  p.ended.notify_all();
}

// Waits (at most a little longer than the close limit) for the connection's end, which the exit request's
// stop begins.
void wait_for_push_connection() {
  auto& p = push_running();
  std::unique_lock lk(p.mu);
  p.ended.wait_for(lk, kCloseLimit + std::chrono::milliseconds(500), [&] { return !p.running; });
}

// How long the end of the program waits for the writes still in flight (a keyring entry, a record).
constexpr std::chrono::seconds kExitWriteLimit{2};

}  // namespace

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
  // 7. The adoption of a game that outlived the last run.
  ports.start_adoption(app);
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
  void start_adoption(const AppHandle& app) override {
    async::spawn(launch::adopt_running_game(launch::default_launch_env(app), &push_stop_signal()));
  }
  void start_push_tasks(const AppHandle& app) override {
    PushEnv env{services(), &push_stop_signal(), [app] { return app; }};
    {
      std::lock_guard lk(push_running().mu);
      push_running().running = true;
    }
    async::spawn(push_connection(env));
    async::spawn(identity_sync_loop(env));
  }
};

std::optional<std::filesystem::path> known_skins_dir() { return skins_dir().get(); }

// Test builds (the loopback profile) start no browser: each address the interface opens is appended, one
// line each, to "opened-urls.txt" in the application data folder, where the end-to-end tests read it.
shell::UrlOpener browser_for_this_build() {
  if (std::string_view(endpoints_config::kProfile) != "loopback") return {};
  return [](const std::string& url) -> std::optional<std::string> {
    auto dir = qv::app_data_dir();
    if (!dir) return dir.error();
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    std::ofstream out(*dir / "opened-urls.txt", std::ios::app);
    out << url << '\n';
    if (!out.flush()) return std::string("the opened address could not be recorded");
    return std::nullopt;
  };
}

// The game look reads the signed-in player's own skin from the sign-in module's record.
look::OwnSkinView own_skin_view() {
  auto record = own_skin_record().get();
  if (!record) return {};
  return look::OwnSkinView{std::move(record->uuid), std::move(record->skin)};
}

// Joins the modules that meet only in the running program: the game look's version hint and own skin,
// and the HUD files the logouts remove.
void connect_modules() {
  look::skin_sources().skins_dir = &known_skins_dir;
  look::skin_sources().own_skin = &own_skin_view;
  look::asset_version_source().hint = &content::asset_version_hint;
  look::asset_version_source().generation = &content::asset_generation;
  set_hud_session_files_remover([] { launch::remove_all_hud_session_files(); });
}

// Answers one game-asset request exactly once: a failure on the way answers the bare 500.
async::Task<void> serve_asset_request(AppHandle, shell::AssetRequest request, shell::AssetResponder responder) {
  look::AssetResponse answer = look::bare_failure_response();
  try {
    look::AssetServer& server = look::process_asset_server(&known_skins_dir, std::string(config::kAppOrigin));
    // Named locals: GCC 12 frees temporaries inside a co_await expression too early.
    look::AssetRequestView view{std::move(request.method), std::move(request.raw_path), std::move(request.origin)};
    async::Task<look::AssetResponse> serving = server.serve(std::move(view));
    answer = co_await std::move(serving);
  } catch (...) {
    answer = look::bare_failure_response();
  }
  responder.respond_with(answer.status, std::move(answer.headers), std::move(answer.body));
}

// The launcher's own updater, made once the configuration is known (before the event loop starts).
std::optional<update::Updater>& process_updater() {
  static std::optional<update::Updater> updater;
  return updater;
}

// What the launcher does about its installed versions at each moment of its run.
std::optional<update::StartPolicy>& start_policy() {
  static std::optional<update::StartPolicy> policy;
  return policy;
}

void make_updater(const config::AppContext& context) {
  const auto& c = context.config.updater;
  update::UpdaterSettings settings;
  settings.feed_url = c.endpoints.empty() ? std::string() : c.endpoints.front();
  settings.pubkey = c.pubkey;
  settings.test_pubkey = c.test_pubkey;
  settings.test_key_allowed = c.test_key_allowed;
  settings.running_version = context.config.version;
  if (auto key = update::trusted_key(settings); !key) diag("업데이트 기능 꺼짐: " + key.error());
  process_updater().emplace(services(), std::move(settings));
  update::RunningProgram program{shell::executable_path(), shell::process_arguments(),
                                 &shell::next_program_environment, &::execve,
                                 [](const std::string& line) { diag(line); }};
  start_policy().emplace(process_updater()->app_dir(), std::move(program));
  start_policy()->at_start();
}

// The first answer the page gets shows this program starts well; answers wait until that is on disk.
commands::Call confirm_on_first_answer(commands::Call call) {
  if (!start_policy()) return call;
  call.respond = [respond = std::move(call.respond)](bool ok, std::string json) {
    start_policy()->answered([respond, ok, json = std::move(json)]() mutable { respond(ok, std::move(json)); });
  };
  return call;
}

async::Task<void> answer_update_check(shell::UpdateAnswer answer) {
  auto checking = process_updater()->check();
  auto checked = co_await std::move(checking);
  if (!checked) {
    answer(false, checked.error().to_json());
  } else {
    answer(true, checked->dump());
  }
}

async::Task<void> answer_update_install(std::string handle, shell::UpdateProgress progress, shell::UpdateAnswer answer) {
  auto report = [progress](const update::ProgressEvent& e) {
    nlohmann::ordered_json j;
    switch (e.kind) {
      case update::ProgressEvent::Kind::Started:
        j["event"] = "Started";
        j["contentLength"] = e.bytes ? nlohmann::ordered_json(*e.bytes) : nlohmann::ordered_json(nullptr);
        break;
      case update::ProgressEvent::Kind::Progress:
        j["event"] = "Progress";
        j["chunkLength"] = e.bytes.value_or(0);
        break;
      case update::ProgressEvent::Kind::Finished:
        j["event"] = "Finished";
        break;
    }
    progress(j.dump());
  };
  auto installing = process_updater()->install(std::move(handle), report);
  auto installed = co_await std::move(installing);
  answer(installed.has_value(), installed ? std::string("null") : installed.error().to_json());
}

shell::UpdaterPort updater_port() {
  shell::UpdaterPort port;
  port.check = [](shell::UpdateAnswer answer) { async::spawn(answer_update_check(std::move(answer))); };
  port.install = [](std::string handle, shell::UpdateProgress progress, shell::UpdateAnswer answer) {
    async::spawn(answer_update_install(std::move(handle), std::move(progress), std::move(answer)));
  };
  port.program_path = [](const std::filesystem::path& exe) {
    if (!start_policy()) return exe;
    return start_policy()->next_program(exe, process_updater()->installed());
  };
  return port;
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
  if (start_policy()) start_policy()->at_setup();
}

void on_run_event(const AppHandle&, shell::RunEvent event) {
  switch (event) {
    case shell::RunEvent::ExitRequested:
      push_stop_signal().raise();
      break;
    case shell::RunEvent::Exit: {
      // The loop has ended; next the process ends without joining its threads, or a restart replaces it.
      // First the push channel sends its close frame and the writes in flight end, each within its bound.
      const auto deadline = std::chrono::steady_clock::now() + kExitWriteLimit;
      wait_for_push_connection();
      if (!async::wait_for_writes(deadline)) diag("끝나지 않은 저장을 기다리지 못하고 종료합니다");
      break;
    }
  }
}

void handle_asset_request(const AppHandle& app, shell::AssetRequest request, shell::AssetResponder responder) {
  // A cached texture is answered at once, without a trip through the runtime.
  try {
    look::AssetServer& server = look::process_asset_server(&known_skins_dir, std::string(config::kAppOrigin));
    if (auto answer = server.answer_cached(look::AssetRequestView{request.method, request.raw_path, request.origin})) {
      responder.respond_with(answer->status, std::move(answer->headers), std::move(answer->body));
      return;
    }
  } catch (...) {
    // serve_asset_request answers
  }
  async::spawn(serve_asset_request(app, std::move(request), std::move(responder)));
}

void run() {
  shell::mark_startup("main");
  connect_modules();
  // 1. The shell's default builder.
  shell::Builder builder;
  builder
      // 2. One instance: a second start hands over its command line; here window "main" takes the focus.
      .single_instance(
          [](const AppHandle& app, const std::vector<std::string>&) { app->focus_window(config::kMainWindowLabel); })
      // 3.
      .deep_link()
      // 4.
      .opener(browser_for_this_build())
      // 5. The one sign-in slot, in its initial state.
      .manage(std::make_shared<AuthLockState>())
      // 6.
      .asynchronous_uri_scheme(std::string(config::kAssetScheme), &handle_asset_request)
      // 7.
      .setup(&setup_app)
      // 8.
      .updater(updater_port())
      // 9.
      .process()
      // 10.
      .command_handler([](const AppHandle& app, const shell::ManagedState& managed, commands::Call call) {
        return commands::handle(commands::Context{app, managed.auth_lock}, confirm_on_first_answer(std::move(call)));
      });
  // 11.
  config::AppContext context = build_config_on_own_thread();
  shell::mark_startup("configured");
  make_updater(context);
  shell::mark_startup("updater");
  // 12.
  auto application = builder.build(std::move(context));
  shell::mark_startup("built");
  if (!application) fail_start("error while building Quorvane 런처: " + application.error());
  // 13.
  application->run(&on_run_event);
  if (start_policy()) start_policy()->at_end();
}

}  // namespace qv
