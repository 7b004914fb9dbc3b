/*
 * Microsoft sign-in and renewal of the account's tokens. Every path reads the account epoch before
 * it reads or stores a token. Writes go through commit_if, forget_if or set_snapshot_if so that a
 * logout in between wins. login holds the auth intent, then login_steps races the device code and
 * token polling against the sign-in's stop signal, stores the refresh token and turns the
 * Microsoft token into a game identity. whoami and renew_launch_credentials renew the stored
 * refresh token and rotate it through store_rotated; whoami also merges the whitelist status into
 * the snapshot. auth_env is built once and shares the process's AccountState and two set-once
 * cells.
 */
#include "core/auth/account.hpp"

#include <atomic>
#include <nlohmann/json.hpp>

#include "core/auth/msa.hpp"
#include "core/auth/whitelist.hpp"
#include "core/auth/xbox_chain.hpp"
#include "qv_endpoints_config.hpp"
#include "util/diag.hpp"

namespace qv {
namespace {

// Filled by record_trace_handle. Until then the traces getter in auth_env yields nullptr.
async::SetOnce<AppHandle>& trace_handle_cell() {
  static async::SetOnce<AppHandle> cell;
  return cell;
}
// Filled by record_skins_dir and read lazily by the profile's skins_dir getter.
async::SetOnce<std::filesystem::path>& skins_dir_cell() {
  static async::SetOnce<std::filesystem::path> cell;
  return cell;
}

// The one text for every cancelled sign-in, including one overtaken by a logout.
const char* const kCancelled = "LOGIN_CANCELLED";

// Refusals with these codes are treated as passing: the refresh token is kept and the failure
// counts as retryable.
bool temporary_refusal(const std::string& code) { return code == "temporarily_unavailable" || code == "server_error"; }

Result<MsOAuthClient> oauth_client(const AuthEnv& env) {
  return ms_oauth_client(env.profile.services.endpoints.msa_base, env.oauth_http, env.client_id,
                         env.profile.request_limit);
}

// Stores a renewed refresh token only while no logout came in between and the store still holds the
// token that was renewed (a sign-in may have stored a newer one meanwhile). False when it was not stored
// because of a logout.
Result<bool> store_rotated(const AuthEnv& env, std::uint64_t epoch, const std::string& used, const std::string& fresh) {
  // Starts as success. If the store holds neither `used` nor a readable token, nothing is written
  // and the answer is still true, as long as the epoch held.
  Result<void> written;
  // The lambda runs only while the epoch is unchanged. After a logout `written` stays a success
  // and `current` is false.
  const bool current = env.account->commit_if(epoch, [&] {
    auto held = env.profile.services.credentials->get(TokenKind::MsRefresh);
    if (!held)
      written = Unexpected(std::move(held.error()));
    else if (*held && **held == used)
      written = env.profile.services.credentials->set(TokenKind::MsRefresh, fresh);
  });
  // A store read or write error is reported before the epoch answer.
  if (!written) return Unexpected(std::move(written.error()));
  return current;
}

// Ends when this sign-in is cancelled.
async::Task<bool> cancelled(std::shared_ptr<async::StopSignal> sign_in) {
  co_await sign_in->wait();
  co_return true;
}

struct DeviceStep {
  OAuthResult<DeviceAuthorization> answer;
  bool cancelled = false;
};

// Index 1 means the cancel branch finished first. The raised() check also turns an answer that won
// the race at the moment of a cancel into a cancellation.
async::Task<DeviceStep> device_code_or_cancel(const MsOAuthClient* client, std::shared_ptr<async::StopSignal> sign_in) {
  async::Task<OAuthResult<DeviceAuthorization>> request = client->request_device_code(kMsScope);
  async::Task<bool> cancel = cancelled(sign_in);
  auto r = co_await async::select(std::move(request), std::move(cancel));
  if (r.index() == 1 || sign_in->raised()) co_return DeviceStep{qv::unexpected(OAuthError{}), true};
  co_return DeviceStep{std::move(std::get<0>(r)), false};
}

struct PollStep {
  OAuthResult<TokenAnswer> answer;
  bool cancelled = false;
};

// The token polling raced against this sign-in's cancellation; a cancellation wins over an answer that
// arrives at the same moment.
async::Task<PollStep> poll_or_cancel(const MsOAuthClient* client, DeviceAuthorization auth,
                                     std::shared_ptr<async::Clock> clock, std::shared_ptr<async::StopSignal> sign_in) {
  // Checked before polling starts, so a cancel that came after the device step never starts a
  // poll.
  if (sign_in->raised()) co_return PollStep{qv::unexpected(OAuthError{}), true};
  async::Task<OAuthResult<TokenAnswer>> polling = client->poll_device_token(std::move(auth), std::move(clock));
  async::Task<bool> cancel = cancelled(sign_in);
  auto r = co_await async::select(std::move(polling), std::move(cancel));
  if (r.index() == 1 || sign_in->raised()) co_return PollStep{qv::unexpected(OAuthError{}), true};
  co_return PollStep{std::move(std::get<0>(r)), false};
}

async::Task<Result<IdentitySnapshot>> login_steps(AuthEnv env, AppHandle app,
                                                  std::shared_ptr<async::StopSignal> sign_in, std::string trace_id,
                                                  std::uint64_t epoch) {
  const auto& clock = env.profile.services.clock;
  auto client = oauth_client(env);
  if (!client) co_return Unexpected(std::move(client.error()));

  // Each step's timer ends with ok() or failed() on every path, which gives the trace one outcome
  // per step.
  StepTimer device_timer(env.traces, clock, trace_id, TraceStep::MsDeviceCode);
  DeviceStep device = co_await device_code_or_cancel(&*client, sign_in);
  if (device.cancelled) {
    LauncherError e = auth_message(kCancelled);
    device_timer.failed(e);
    co_return Unexpected(std::move(e));
  }
  if (!device.answer) {
    // A timed-out request gets its own text naming the 30-second limit. Every other failure
    // carries the client's error text.
    const auto* failed = std::get_if<OAuthError::RequestFailed>(&device.answer.error().v);
    LauncherError e =
        auth_message(failed && failed->timed_out ? std::string("device-code 발급 30초 timeout (network/proxy 의심)")
                                                 : "device-code 발급 실패: " + device.answer.error().text());
    device_timer.failed(e);
    co_return Unexpected(std::move(e));
  }
  device_timer.ok();
  const DeviceAuthorization& auth = *device.answer;

  StepTimer token_timer(env.traces, clock, trace_id, TraceStep::MsToken);
  // The code is shown only while the sign-in is still live and an application exists. A failed
  // emit is ignored.
  if (!sign_in->raised() && app)
    (void)app->emit(kEventDeviceCode, device_code_payload(auth.verification_uri, auth.user_code, auth.expires_in));
  PollStep poll = co_await poll_or_cancel(&*client, auth, clock, sign_in);
  if (poll.cancelled) {
    LauncherError e = auth_message(kCancelled);
    token_timer.failed(e);
    co_return Unexpected(std::move(e));
  }
  if (!poll.answer) {
    LauncherError e = auth_message("토큰 폴링 실패/취소: " + poll.answer.error().text());
    token_timer.failed(e);
    co_return Unexpected(std::move(e));
  }
  token_timer.ok();

  // The refresh token is stored only while no logout came since `epoch`. A logout makes the
  // sign-in read as cancelled, and that is checked before any store error.
  if (poll.answer->refresh_token) {
    Result<void> stored;
    const bool current = env.account->commit_if(epoch, [&] {
      stored = env.profile.services.credentials->set(TokenKind::MsRefresh, *poll.answer->refresh_token);
    });
    if (!current) co_return Unexpected(auth_message(kCancelled));
    if (!stored) co_return Unexpected(std::move(stored.error()));
  }
  auto identity = co_await ms_token_to_identity(env, poll.answer->access_token, trace_id);
  if (!identity) co_return Unexpected(std::move(identity.error()));
  // Compared against no expected UUID, and a missing UUID is compared as an empty string.
  identity->mismatch_kind = compare_mc_uuid(identity->mc_uuid.value_or(""), std::nullopt);
  // A snapshot refused because of a logout also ends the sign-in as cancelled.
  if (!env.account->set_snapshot_if(epoch, *identity)) co_return Unexpected(auth_message(kCancelled));
  co_return std::move(*identity);
}

}  // namespace

AccountState& account_state() {
  // Allocated with new and never deleted, so the state stays valid for the rest of the process,
  // static destruction included.
  static AccountState* state = new AccountState(process_account_epoch());
  return *state;
}

AuthEnv& auth_env() {
  static AuthEnv env = [] {
    AuthEnv e;
    e.profile.services = services();
    e.profile.own_skin = &own_skin_record();
    e.profile.skins_dir = [] { return skins_dir_cell().get(); };
    auto options = client_options(e.profile.services.endpoints);
    // The OAuth client follows no redirect at all.
    options.max_redirects = 0;
    e.oauth_http = std::make_shared<http::Client>(options);
    e.client_id = ms_client_id();
    // A no-op deleter: the shared pointer only refers to the static state and never frees it.
    e.account = std::shared_ptr<AccountState>(&account_state(), [](AccountState*) {});
    e.traces = [] { return trace_handle_cell().get().value_or(nullptr); };
    return e;
  }();
  return env;
}

void record_trace_handle(AppHandle app) { (void)trace_handle_cell().set(std::move(app)); }
void record_skins_dir(std::filesystem::path skins) { (void)skins_dir_cell().set(std::move(skins)); }

std::string device_code_payload(const std::string& verification_uri, const std::string& user_code,
                                std::uint64_t expires_in) {
  nlohmann::ordered_json j;
  j["verificationUri"] = verification_uri;
  j["userCode"] = user_code;
  j["expiresInSecs"] = expires_in;
  // The replace handler substitutes invalid UTF-8 in the strings instead of letting dump throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Holds the "login" intent for the whole sign-in and spawns its timeout task. It forgets the stop
// signal and releases the intent after the steps, whatever their result.
async::Task<Result<IdentitySnapshot>> login(AuthEnv env, AppHandle app, std::shared_ptr<AuthLockState> lock) {
  const auto& clock = env.profile.services.clock;
  auto sign_in = std::make_shared<async::StopSignal>();
  Acquired acquired = co_await acquire_intent(lock, "login", clock->steady_now(), sign_in);
  // Another holder of the intent makes the login fail at once with the busy text.
  if (acquired.index() == 1) co_return Unexpected(auth_message(busy_text(std::get<1>(acquired))));
  const Intent intent = std::get<0>(acquired);
  // Read only after the intent is held. Every write of this sign-in is measured against this
  // value.
  const std::uint64_t epoch = env.account->epoch();
  async::spawn(co_await boost::asio::this_coro::executor,
               intent_timeout_task(app, lock, "login", intent.started, clock));
  std::string trace_id = new_trace_id(clock->system_now());

  Result<IdentitySnapshot> result = co_await login_steps(env, app, sign_in, std::move(trace_id), epoch);
  forget_sign_in(*lock, sign_in);
  co_await release_intent(lock, intent.generation);
  co_return result;
}

// Exchanges the Microsoft access token for a game token, then reads the profile. Only the UUID and
// name are filled in; the caller adds the rest.
async::Task<Result<IdentitySnapshot>> ms_token_to_identity(AuthEnv env, std::string ms_access_token,
                                                           std::string trace_id) {
  const auto& clock = env.profile.services.clock;
  StepTimer login_timer(env.traces, clock, trace_id, TraceStep::McLogin);
  auto exchanged = co_await exchange_ms_token(env.profile, std::move(ms_access_token));
  login_timer.report(exchanged);
  if (!exchanged) co_return Unexpected(std::move(exchanged.error()));

  StepTimer profile_timer(env.traces, clock, trace_id, TraceStep::McProfile);
  auto profile = co_await fetch_mc_profile(env.profile, exchanged->access_token.value);
  profile_timer.report(profile);
  if (!profile) co_return Unexpected(std::move(profile.error()));
  IdentitySnapshot identity;
  identity.mc_uuid = profile->id;
  identity.mc_username = profile->name;
  co_return identity;
}

async::Task<Result<std::optional<IdentitySnapshot>>> whoami(AuthEnv env) {
  using Answer = std::optional<IdentitySnapshot>;
  const auto& store = env.profile.services.credentials;
  const auto& clock = env.profile.services.clock;
  // The epoch before the token: a logout that ends after the read must refuse every write below.
  const std::uint64_t epoch = env.account->epoch();
  auto stored = store->get(TokenKind::MsRefresh);
  if (!stored) co_return Unexpected(std::move(stored.error()));
  // No stored refresh token means nobody is signed in: an empty answer, not an error.
  if (!*stored) co_return Answer();
  const std::string used = **stored;
  auto client = oauth_client(env);
  if (!client) co_return Unexpected(std::move(client.error()));

  std::string trace_id = new_trace_id(clock->system_now());
  StepTimer token_timer(env.traces, clock, trace_id, TraceStep::MsToken);
  auto renewed = co_await client->refresh(used, kMsScope);
  if (!renewed) {
    LauncherError e = auth_message("refresh 토큰 갱신 실패: " + renewed.error().text());
    token_timer.failed(e);
    const std::string* code = renewed.error().error_code();
    // A failure with no OAuth error code, or with a temporary one, keeps the stored token and
    // answers the error.
    if (!code || temporary_refusal(*code)) co_return Unexpected(std::move(e));
    diag("MS refresh 토큰이 거절됐다(" + *code + ") — 키체인 토큰을 지우고 로그인 화면으로");
    // Forget the refused token, but never one that a sign-in stored meanwhile.
    Result<void> removed;
    // forget_if raises the epoch only when this lambda answers true. A different token stored
    // meanwhile makes it answer false, so that token and the epoch both stay.
    env.account->forget_if([&] {
      auto held = store->get(TokenKind::MsRefresh);
      if (held && *held && **held != used) return false;
      env.account->clear_identity_caches();
      removed = store->remove(TokenKind::MsRefresh);
      return true;
    });
    // `removed` keeps its default success when nothing was removed, so only a real removal failure
    // is logged.
    if (!removed) diag("거절된 MS refresh 토큰 삭제 실패: " + removed.error().message());
    co_return Answer();
  }
  token_timer.ok();
  if (renewed->refresh_token) {
    auto current = store_rotated(env, epoch, used, *renewed->refresh_token);
    if (!current) co_return Unexpected(std::move(current.error()));
    // A logout during the renewal answers "nobody signed in" instead of an error.
    if (!*current) co_return Answer();
  }

  auto identity = co_await ms_token_to_identity(env, renewed->access_token, trace_id);
  if (!identity) co_return Unexpected(std::move(identity.error()));

  StepTimer whitelist_timer(env.traces, clock, trace_id, TraceStep::Whitelist);
  auto status = co_await fetch_whitelist_status(env.profile.services);
  whitelist_timer.report(status);
  // A failed whitelist lookup is merged as no status and does not fail whoami.
  IdentitySnapshot merged =
      merge_whitelist_status(*identity, status ? std::optional<WhitelistStatus>(std::move(*status)) : std::nullopt);
  if (!env.account->set_snapshot_if(epoch, merged)) co_return Answer();
  co_return Answer(std::move(merged));
}

// Refreshes only the whitelist part, on top of the current snapshot or an empty one, using the
// launcher token. Every failure, including a logout in between, answers nothing.
async::Task<std::optional<IdentitySnapshot>> whoami_sync(AuthEnv env) {
  const std::uint64_t epoch = env.account->epoch();
  IdentitySnapshot base = env.account->snapshot().value_or(IdentitySnapshot{});
  auto token = env.profile.services.credentials->get(TokenKind::Launcher);
  if (!token || !*token) co_return std::nullopt;
  auto status = co_await request_whitelist_status(env.profile.services, std::move(**token));
  if (!status) co_return std::nullopt;
  IdentitySnapshot merged = merge_whitelist_status(base, std::move(*status));
  if (!env.account->set_snapshot_if(epoch, merged)) co_return std::nullopt;
  co_return merged;
}

async::Task<qv::expected<std::string, LaunchCredentialFailure>> renew_launch_credentials(AuthEnv env) {
  using Fail = qv::unexpected<LaunchCredentialFailure>;
  const auto& store = env.profile.services.credentials;
  const std::uint64_t epoch = env.account->epoch();
  auto refresh = store->get(TokenKind::MsRefresh);
  auto launcher = store->get(TokenKind::Launcher);
  // Used only in the diagnostic text below.
  const char* launcher_state = launcher && *launcher ? "있음" : "None";
  if (!refresh)
    co_return Fail(LaunchCredentialFailure{
        auth_message("키체인 조회 실패(Windows Credential Manager 접근 거부?): " + refresh.error().message())});
  const std::string sign_in_needed =
      std::string("로그인 필요 — MS=MC 정품 인증 후 실행 가능(D4) [진단: MsRefresh=None, LauncherToken=") +
      launcher_state +
      "; 키체인에 MS refresh 토큰이 없습니다. 계정 화면에서 'Microsoft 계정으로 로그인' 또는 '다른 계정으로 전환' 다시 "
      "시도하세요.]";
  if (!*refresh) co_return Fail(LaunchCredentialFailure{auth_message(sign_in_needed)});
  const std::string used = **refresh;
  auto client = oauth_client(env);
  if (!client) co_return Fail(LaunchCredentialFailure{std::move(client.error())});
  auto renewed = co_await client->refresh(used, kMsScope);
  if (!renewed) {
    const std::string* code = renewed.error().error_code();
    co_return Fail(
        LaunchCredentialFailure{auth_message("실행용 토큰 갱신 실패(재로그인 필요): " + renewed.error().text()),
                                !code || temporary_refusal(*code)});
  }
  if (renewed->refresh_token) {
    auto current = store_rotated(env, epoch, used, *renewed->refresh_token);
    if (!current) co_return Fail(LaunchCredentialFailure{std::move(current.error())});
    // Signed out while the token was renewed: the launch must not go on with this account.
    if (!*current) co_return Fail(LaunchCredentialFailure{auth_message(sign_in_needed)});
  }
  // Also covers a renewal that returned no new refresh token, so a logout during it still stops
  // the launch.
  if (env.account->epoch() != epoch) co_return Fail(LaunchCredentialFailure{auth_message(sign_in_needed)});
  co_return std::move(renewed->access_token);
}

// The same renewal with the failure reduced to its error.
async::Task<Result<std::string>> load_launch_credentials(AuthEnv env) {
  auto token = co_await renew_launch_credentials(std::move(env));
  if (!token) co_return Unexpected(std::move(token.error().error));
  co_return std::move(*token);
}

}  // namespace qv
