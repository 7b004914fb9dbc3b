/*
 * Builds and writes the two files the in-game mod reads from the game folder, and keeps the
 * registry of HUD session files. write_handoff_file first clears a pending relaunch request, then
 * writes the compact hand-off JSON atomically. patch_handoff_file rewrites only the launcher
 * fields of existing bytes. The HUD path reads the account epoch, asks the service for a
 * short-lived token, and creates and registers the 0600 file only inside the epoch's commit_if, so
 * a logout that lands first means nothing is written. The remove functions delete files and drop
 * them from state.hud, which logouts empty through remove_all_hud_session_files.
 */
#include "core/launch/handoff.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/account_epoch.hpp"
#include "core/api_answer.hpp"
#include "core/api_client.hpp"
#include "core/events.hpp"
#include "core/files.hpp"
#include "core/launch/process.hpp"
#include "util/json/json.hpp"

namespace qv::launch {

// The lookup's error text is wrapped into a Launch error; on success the (path, pid) pair is
// passed through.
Result<std::pair<std::string, std::uint32_t>> launcher_process_info() {
  auto info = current_process_info();
  if (!info) return Unexpected(launch_error("런처 실행 파일 경로 조회 실패: " + info.error()));
  return std::move(*info);
}

Result<std::string> handoff_text(std::string_view profile, const std::optional<std::string>& content_version,
                                 std::uint32_t launcher_pid, std::string_view launcher_exe) {
  nlohmann::ordered_json j;
  j["schemaVersion"] = 1;
  j["profile"] = std::string(profile);
  // A missing content version is written as JSON null, so the key is always there.
  j["contentVersion"] = content_version ? nlohmann::ordered_json(*content_version) : nlohmann::ordered_json(nullptr);
  j["launcherPid"] = launcher_pid;
  j["launcherExe"] = std::string(launcher_exe);
  auto text = json::dump(j);
  if (!text) return Unexpected(launch_error("quorvane-launch.json 직렬화 실패: " + text.error().message()));
  return std::move(*text);
}

async::Task<Result<void>> write_handoff_file(std::filesystem::path game_dir, std::string profile,
                                             std::optional<std::string> content_version) {
  std::error_code ec;
  // A relaunch request left in the folder is cleared before the new hand-off, since on_game_exit
  // acts on that file; a failed removal is ignored.
  if (auto relaunch = safe_join(game_dir, kRelaunchFile)) std::filesystem::remove(*relaunch, ec);
  auto info = launcher_process_info();
  // Failures here return before anything is written, so the previous hand-off file stays as it
  // was.
  if (!info) co_return Unexpected(std::move(info.error()));
  auto text = handoff_text(profile, content_version, info->second, info->first);
  if (!text) co_return Unexpected(std::move(text.error()));
  auto target = safe_join(game_dir, kHandoffFile);
  if (!target) co_return Unexpected(std::move(target.error()));
  auto write = write_atomic(*target, std::move(*text));
  co_return co_await std::move(write);
}

std::optional<std::string> patch_handoff_file(std::string_view bytes, std::uint32_t pid, std::string_view exe) {
  auto value = json::parse_json(bytes);  // keys in byte order
  // Bytes that do not parse, or parse to something other than an object, give no result, as does a
  // failed dump.
  if (!value || !value->is_object()) return std::nullopt;
  (*value)["launcherPid"] = pid;
  (*value)["launcherExe"] = std::string(exe);
  auto text = json::dump(*value);
  if (!text) return std::nullopt;
  return std::move(*text);
}

Result<std::string> hud_session_text(std::string_view api_base, std::string_view site_base, std::string_view token) {
  nlohmann::ordered_json j;
  j["backendBase"] = std::string(api_base);
  // The HUD address is the site base with /mc-hud appended; the base is used as given.
  j["hudUrl"] = std::string(site_base) + "/mc-hud";
  j["token"] = std::string(token);
  auto text = json::dump(j);
  if (!text) return Unexpected(launch_error("HUD 세션 직렬화 실패: " + text.error().message()));
  return std::move(*text);
}

namespace {

// The expected shape of the hud/session answer, read through read_answer.
struct HudTokenRecord {
  std::string token;
  std::uint64_t expires_in_sec = 0;
  static auto json_record() {
    using json::field;
    return json::record(field("token", &HudTokenRecord::token), field("expiresInSec", &HudTokenRecord::expires_in_sec));
  }
};

// Why the answer was refused, without quoting any of it: the body holds a secret.
std::string hud_parse_reason(const json::Error& e) {
  // Only errors about the two expected fields keep their own message; everything else gets fixed
  // text, so the reason never echoes the body.
  if (e.path == "token" || e.path == "expiresInSec") return e.message();
  if (e.what == "key occurs twice") return "key occurs twice";
  return "not a JSON object of the expected form";
}

std::filesystem::path hud_file_of(const std::filesystem::path& game_dir) { return game_dir / kHudSessionFile; }

void remove_quietly(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

// Creates the file with mode 0600 from the start; a file or link left at the name refuses the creation.
Result<void> create_private_file(const std::filesystem::path& file, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Unexpected(launch_error("HUD 세션 기록 실패: " + system_error_text(errno)));
  int err = 0;
  if (::fchmod(fd, 0600) != 0) err = errno;  // whatever the umask did
  std::size_t done = 0;
  while (!err && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      err = errno;
    else
      done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && !err) err = errno;
  // Unlike the argument file, a failed write is not removed here; write_hud_session_file removes
  // it.
  if (err) return Unexpected(launch_error("HUD 세션 기록 실패: " + system_error_text(err)));
  return {};
}

// The file is made and registered only while no logout came since `epoch`; a logout that ends first
// wins and nothing is written. False when a logout came.
async::Task<Result<bool>> hud_session_steps(LaunchEnv env, std::uint64_t epoch, std::filesystem::path game_dir,
                                            std::string launcher_token) {
  http::Request req;
  req.method = "POST";
  req.url = api_url(env.services, "hud/session");
  // The request uses the HUD timeout of the environment, not a general one.
  req.timeout = env.hud_timeout;
  auto send = send_authorized(env.services, std::move(req), std::move(launcher_token));
  auto out = co_await std::move(send);
  if (!out) co_return Unexpected(launch_error("HUD 단기 자격 요청 실패: " + out.error().text));
  if (http::is_error_status(out->status))
    co_return Unexpected(launch_error("HUD 단기 자격 거부: " + http::status_error(*out)));
  auto answer = read_answer<HudTokenRecord>(*out);
  if (!answer) co_return Unexpected(launch_error("HUD 단기 자격 응답 파싱 실패: " + hud_parse_reason(answer.error())));
  // A token that claims to live more than 300 seconds is refused before any file is written.
  if (answer->expires_in_sec > 300) co_return Unexpected(launch_error("HUD 자격 TTL 이 5분 상한을 초과했습니다"));
  auto text = hud_session_text(env.services.endpoints.api_base, env.services.endpoints.site_base, answer->token);
  if (!text) co_return Unexpected(std::move(text.error()));
  Result<void> created;
  // The lambda writes through captures by reference, and it runs only when commit_if decides to
  // run it, which records the result in created.
  auto create = [&] {
    created = create_private_file(hud_file_of(game_dir), *text);
    if (created) register_hud_session_file(*env.state, game_dir);
  };
  // A false commit_if means the epoch moved, so a logout came; this gives false with no error and
  // no file.
  if (!process_account_epoch()->commit_if(epoch, create)) co_return false;
  if (!created) co_return Unexpected(std::move(created.error()));
  co_return true;
}

}  // namespace

async::Task<void> write_hud_session_file(LaunchEnv env, std::filesystem::path game_dir) {
  // The epoch is read before any await, so a logout during the HTTP request is seen at commit
  // time.
  const std::uint64_t epoch = process_account_epoch()->value();
  auto token = env.services.credentials->get(TokenKind::Launcher);
  // No stored token, or an empty one, ends the task quietly: no request, no file, no log.
  if (!token || !*token) co_return;
  const auto file = hud_file_of(game_dir);
  // Any file left from an earlier run is deleted before the request, so a stale token does not
  // outlive a failed refresh.
  remove_quietly(file);
  auto steps = hud_session_steps(env, epoch, game_dir, std::move(**token));
  auto done = co_await std::move(steps);
  // A logout (false) is not a failure; only errors remove the file and log.
  if (!done) {
    remove_quietly(file);
    emit_log(env.app, "warn", "HUD 세션 기록 실패(거래 비활성, 렌더는 정상): " + done.error().message());
  }
}

void register_hud_session_file(GameState& state, const std::filesystem::path& game_dir) {
  // Registration lets remove_all_hud_session_files delete the file on logout.
  state.hud.add(hud_file_of(game_dir));
}

void remove_hud_session_file(GameState& state, const std::filesystem::path& game_dir) {
  const auto file = hud_file_of(game_dir);
  // A record's folder comes from a file; a relative one would name a file of the working folder.
  if (game_dir.is_absolute()) remove_quietly(file);
  // The file is forgotten even when the folder is relative and nothing was deleted.
  state.hud.remove(file);
}

void remove_all_hud_session_files(GameState& state) {
  // take_all empties the registry while handing back the files, so each is deleted once.
  for (const auto& file : state.hud.take_all()) remove_quietly(file);
}

void remove_all_hud_session_files() { remove_all_hud_session_files(game_state()); }

}  // namespace qv::launch
