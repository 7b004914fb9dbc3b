/*
 * Runs one launch from the first check to the game's end. run_launch takes the state's launch mark
 * and holds it in a LaunchMark until it answers, and launch_steps goes through the numbered steps
 * in order, each failure returning at once. Identity comes from obtain_identity, which uses a
 * recent precondition when it can, runs the sign-in chain otherwise, and reports through
 * emit_fastpath whether the account pair check was skipped. The two writes into the game folder,
 * options.txt and the hand-off file, are each made under that folder's lock, and the game runs
 * only after the HUD session step.
 */
#include "core/launch/launch_run.hpp"

#include <cerrno>
#include <system_error>

#include "core/events.hpp"
#include "core/files.hpp"
#include "core/folder_lock.hpp"
#include "core/folders.hpp"
#include "core/launch/game_run.hpp"
#include "core/launch/handoff.hpp"
#include "core/launch/process.hpp"
#include "core/launch/session.hpp"
#include "util/json/json.hpp"

// Every awaited call is made into a named task first: GCC 12 destroys the temporaries of a co_await
// expression (arguments passed by value) twice.

namespace qv::launch {

namespace {

const char* kAlreadyRunning = "이미 게임이 실행 중이에요";

// Code 1 has no reason text, so an applied event with code 1 carries no reason key.
const char* fastpath_reason(int code) {
  switch (code) {
    case 0:
      return "precondition_cache_hit";
    case 2:
      return "fail_open_fallback";
    case 3:
      return "mismatch_kind_not_match";
    case 4:
      return "freshness_missing";
    case 5:
      return "freshness_stale";
    default:
      return nullptr;
  }
}

// Holds the launch-in-progress mark until the launch answers.
struct LaunchMark {
  GameState* state;
  // The launch mark is released on every way out of run_launch, including early returns.
  ~LaunchMark() { state->end_launch(); }
};

// Credentials and the fast paths: the identity for the game, or the failure (after its state event).
async::Task<Result<McIdentity>> obtain_identity(LaunchEnv env, LaunchSteps steps) {
  // The cached precondition is taken whether or not it is used, so a stale one cannot be used
  // later.
  if (auto taken = steps.take_last_precondition ? steps.take_last_precondition() : std::nullopt) {
    // A precondition stored within 5 seconds on the steady clock skips credentials and the chain
    // entirely.
    if (env.services.clock->steady_now() - taken->stored_at <= std::chrono::seconds(5)) {
      emit_fastpath(env.app, true, 0);
      co_return std::move(taken->identity);
    }
  }
  auto credentials = steps.load_launch_credentials();
  auto ms_token = co_await std::move(credentials);
  if (!ms_token) {
    emit_state(env.app, LauncherState::Error, "정품 인증 필요");
    co_return Unexpected(std::move(ms_token.error()));
  }
  auto chain = steps.run_xbox_chain(std::move(*ms_token));
  auto identity = co_await std::move(chain);
  if (!identity) {
    emit_state(env.app, LauncherState::Error, "정품 인증 필요");
    co_return Unexpected(std::move(identity.error()));
  }
  // Reason 1 means the snapshot matches and is fresh; any other value sends the launch through the
  // pair check.
  int reason = 1;
  auto snapshot = steps.identity_snapshot();
  const auto now = env.services.clock->system_now();
  if (!snapshot) {
    reason = 2;
  } else if (snapshot->mismatch_kind != "match") {
    reason = 3;
  } else if (!snapshot->expected_mc_freshness) {
    reason = 4;
  } else if (now < std::chrono::system_clock::time_point{}) {
    reason = 2;
  } else {
    const std::uint64_t now_ms = now_unix_ms(env);
    const std::uint64_t fresh = *snapshot->expected_mc_freshness;
    // A freshness stamp in the future gives age 0 instead of wrapping.
    const std::uint64_t age = now_ms > fresh ? now_ms - fresh : 0;
    // Example: now 100000 and fresh 60000 give age 40000, above 30000, so the reason is 5 (stale).
    if (age > 30000) reason = 5;
  }
  if (reason == 1) {
    emit_fastpath(env.app, true, 1);
    co_return std::move(*identity);
  }
  emit_fastpath(env.app, false, reason);
  // The pair check runs only when the fast path was refused.
  auto pair = steps.verify_pair(identity->uuid);
  auto paired = co_await std::move(pair);
  if (!paired) {
    emit_state(env.app, LauncherState::Error, "계정 페어 검증 실패");
    co_return Unexpected(std::move(paired.error()));
  }
  co_return std::move(*identity);
}

// options.txt of the game folder: read (missing: empty), rewritten, stored atomically.
async::Task<Result<void>> rewrite_options(std::filesystem::path game, std::vector<std::string> required) {
  auto path = safe_join(game, "options.txt");
  if (!path) co_return Unexpected(std::move(path.error()));
  std::string text;
  std::error_code ec;
  // When the existence check itself fails, the read is still tried so its error is the one
  // reported.
  if (std::filesystem::exists(*path, ec) || ec) {
    auto read = read_file_text(*path);
    if (!read) co_return Unexpected(launch_error("options.txt 읽기 실패: " + read.error()));
    // Serializing the text as a JSON string fails on invalid UTF-8, so this dump works as a UTF-8
    // check.
    if (!json::dump(nlohmann::ordered_json(*read)))
      co_return Unexpected(launch_error("options.txt 읽기 실패: stream did not contain valid UTF-8"));
    text = std::move(*read);
  }
  // A missing file is rewritten from empty text, so the required packs are still written.
  auto write = write_atomic(*path, rewrite_options_txt(text, required));
  co_return co_await std::move(write);
}

async::Task<Result<void>> launch_steps(LaunchEnv env, LaunchSteps steps, std::string profile,
                                       LauncherSettings settings) {
  // 2. A game recorded by an earlier run that still runs.
  if (auto live = find_live_session(env)) co_return Unexpected(launch_error(kAlreadyRunning));
  // 3-4. The manifest.
  emit_state(env.app, LauncherState::Checking, "매니페스트 조회");
  // The count is indeterminate because the manifest size is not yet known.
  report_progress(env.app, profile, ProgressStep::Content, ProgressCount::indeterminate(), "매니페스트 조회");
  auto fetch = steps.fetch_manifest(profile);
  auto manifest = co_await std::move(fetch);
  if (!manifest) {
    emit_state(env.app, LauncherState::Error, "매니페스트 조회 실패");
    co_return Unexpected(std::move(manifest.error()));
  }
  if (manifest->maintenance) {
    emit_state(env.app, LauncherState::Error, "서버 점검 중");
    co_return Unexpected(launch_error("서버 점검 중 — 잠시 후 다시 시도해 주세요"));
  }
  // 5. Content.
  auto sync = steps.sync_content(*manifest, profile);
  if (auto synced = co_await std::move(sync); !synced) co_return Unexpected(std::move(synced.error()));
  // 6. Credentials.
  auto credentials = obtain_identity(env, steps);
  auto identity = co_await std::move(credentials);
  if (!identity) co_return Unexpected(std::move(identity.error()));
  // 7. Folders.
  emit_state(env.app, LauncherState::Downloading, "게임 메타/파일 확인");
  auto shared = shared_dir(env.services);
  if (!shared) co_return Unexpected(std::move(shared.error()));
  auto game = game_dir(settings, profile, env.services);
  if (!game) co_return Unexpected(std::move(game.error()));
  GameDirs dirs{*shared / "libraries", *shared / "assets", *shared / "versions", *shared / "java", *game};
  // create_directories returns with ec set on failure; the comma expression tests ec, not the
  // return value.
  if (std::error_code ec; std::filesystem::create_directories(dirs.game, ec), ec)
    co_return Unexpected(launch_error("게임 디렉토리 생성 실패: " + system_error_text(ec.value())));
  // 8. options.txt, under the folder's lock like every other writer of the folder.
  {
    // The lock is released at the closing brace, before game files are prepared.
    auto lock = game_folder_lock(dirs.game);
    auto guard = co_await lock->lock();
    auto rewrite = rewrite_options(dirs.game, required_resource_packs(manifest->resource_packs));
    auto rewritten = co_await std::move(rewrite);
    if (!rewritten) co_return Unexpected(std::move(rewritten.error()));
  }
  // 9. Game files.
  auto prepare = steps.prepare_game_files(dirs, *manifest, profile);
  auto prepared = co_await std::move(prepare);
  if (!prepared) co_return Unexpected(std::move(prepared.error()));
  // 10. Java.
  auto ensure = steps.ensure_java(JavaRequest{profile, settings, dirs, *prepared, *manifest});
  auto java = co_await std::move(ensure);
  if (!java) co_return Unexpected(std::move(java.error()));
  // 11. Command line.
  CommandLineInput in;
  in.ram_mb = settings.ram_mb;
  in.auto_join_server = settings.auto_join_server;
  // The environment lookup is used only when env provides one.
  in.quick_play_disable_env = env.env ? env.env("MC_LAUNCHER_QUICKPLAY_DISABLE") : std::nullopt;
  in.game_server = env.services.endpoints.game_server;
  in.identity = std::move(*identity);
  in.assets_dir = dirs.assets;
  in.game_dir = dirs.game;
  in.natives_dir = prepared->natives_dir;
  in.classpath = prepared->classpath;
  in.main_class = prepared->main_class;
  in.asset_index_id = prepared->asset_index_id;
  in.version_name = manifest->minecraft_version;
  in.arguments = prepared->arguments;
  in.minecraft_arguments = prepared->minecraft_arguments;
  CommandLine cl = build_command_line(in);
  // The copy of the access token in the input is cleared once the command line is built.
  in.identity.access_token.clear();
  if (cl.quick_play_line) emit_log(env.app, "info", *cl.quick_play_line);
  // 12. Hand-off.
  {
    // The same folder lock is taken again for the hand-off file, like every other writer of the
    // folder.
    auto lock = game_folder_lock(dirs.game);
    auto guard = co_await lock->lock();
    auto handoff = write_handoff_file(dirs.game, profile, manifest->content_version);
    auto handed = co_await std::move(handoff);
    if (!handed) co_return Unexpected(std::move(handed.error()));
  }
  // 13.
  emit_log(env.app, "info", "실행: " + java->string() + " (" + std::to_string(cl.args.size()) + " 인자)");
  emit_state(env.app, LauncherState::Running);
  // 14. HUD session file (never fatal).
  auto hud = write_hud_session_file(env, dirs.game);
  // This step returns nothing, so its failures never stop the launch.
  co_await std::move(hud);
  // 15. The game.
  const std::uint32_t required_major =
      prepared->java_version ? prepared->java_version->major_version : manifest->java_major;
  // The argument-file choice depends on the Java found and the major version the game files need,
  // or the manifest's when they name none.
  GameStart start{profile, dirs.game, *java, std::move(cl.args), use_argument_file(*java, required_major)};
  auto game_run = run_game(env, std::move(start));
  co_return co_await std::move(game_run);
}

}  // namespace

void emit_fastpath(const AppHandle& app, bool applied, int reason_code) {
  // Without an app handle nothing is emitted, and a failed dump is dropped as well.
  if (!app) return;
  nlohmann::ordered_json j;
  j["applied"] = applied;
  if (const char* reason = fastpath_reason(reason_code)) j["reason"] = reason;
  if (auto text = json::dump(j)) app->emit(kEventFastpath, *text);
}

async::Task<Result<void>> run_launch(LaunchEnv env, LaunchSteps steps, std::string profile, LauncherSettings settings) {
  // 1. A game this launcher follows, or another launch being prepared.
  if (!env.state->begin_launch()) co_return Unexpected(launch_error(kAlreadyRunning));
  // The mark is made only after begin_launch succeeded, so end_launch is called only for a launch
  // that began.
  LaunchMark mark{env.state};
  auto run = launch_steps(std::move(env), std::move(steps), std::move(profile), std::move(settings));
  co_return co_await std::move(run);
}

}  // namespace qv::launch
