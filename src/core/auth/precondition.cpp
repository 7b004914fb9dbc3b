/*
 * Decides whether a launch can go ahead by checking the stored credentials in order: the community
 * launcher token, then the Microsoft refresh token, then a renewed launch credential, then the
 * Xbox chain's Minecraft identity, and last the community's pair verification. Each failure maps
 * to one result kind. check_launch_precondition wraps these checks with a short memory of the last
 * failure, kept on the account, so a repeat within kFailedCheckMemory answers without any network
 * call. A successful check stores the identity on the account, and take_last_precondition later
 * hands it to the launch. The account epoch is read before the awaits, so a sign-out during the
 * checks is detected.
 */
#include "core/auth/precondition.hpp"

#include <nlohmann/json.hpp>

#include "core/auth/pair.hpp"
#include "core/auth/whitelist.hpp"
#include "core/auth/xbox_chain.hpp"

namespace qv {
namespace {

using Kind = PreconditionResult::Kind;

PreconditionResult of_kind(Kind k) { return PreconditionResult{k}; }
PreconditionResult network_error(std::string detail) {
  PreconditionResult r{Kind::NetworkError};
  r.detail = std::move(detail);
  return r;
}
PreconditionResult pair_mismatch(std::string actual, std::optional<std::string> uuid, std::optional<std::string> name) {
  PreconditionResult r{Kind::PairMismatch};
  r.mc_uuid = std::move(actual);
  r.expected_uuid = std::move(uuid);
  r.expected_username = std::move(name);
  return r;
}

// Gives the text stored in the failure memory. check_launch_precondition reads back only
// need_discord, need_ms and no_link, so a cached pair mismatch replays as a generic network error.
// Ok also maps to network_error, but it is never stored because only non-Ok results are cached.
const char* cache_reason(Kind k) {
  switch (k) {
    case Kind::NeedDiscord:
      return "need_discord";
    case Kind::NeedMs:
      return "need_ms";
    case Kind::PairMismatch:
      return "pair_mismatch";
    case Kind::NoMcLink:
      return "no_link";
    default:
      return "network_error";
  }
}

// What a check finds after a logout: the community sign-in missing, or else the Microsoft one.
PreconditionResult signed_out_kind(CredentialStore& store) {
  // The lookup yields a result holding an optional token. Only a successful lookup with no token
  // gives NeedDiscord; a failed lookup falls through to NeedMs.
  auto launcher = store.get(TokenKind::Launcher);
  return of_kind(launcher && !*launcher ? Kind::NeedDiscord : Kind::NeedMs);
}

async::Task<PreconditionResult> run_checks(AuthEnv env) {
  const auto& store = env.profile.services.credentials;
  // Read before the first await. commit_if compares it against the account's epoch after
  // verification succeeds.
  const std::uint64_t epoch = env.account->epoch();
  auto launcher = store->get(TokenKind::Launcher);
  // A store read that fails is reported as a NetworkError carrying the store's message. A token
  // that is simply absent asks the player to sign in instead.
  if (!launcher) co_return network_error("키체인 조회 실패: " + launcher.error().message());
  if (!*launcher) co_return of_kind(Kind::NeedDiscord);
  auto refresh = store->get(TokenKind::MsRefresh);
  if (!refresh) co_return network_error("키체인 조회 실패: " + refresh.error().message());
  if (!*refresh) co_return of_kind(Kind::NeedMs);

  // A permanent renewal failure is read as an unusable refresh token, so the Microsoft sign-in is
  // requested again.
  auto access = co_await renew_launch_credentials(env);
  if (!access) {
    // A player who is only offline is not sent to sign in again.
    if (access.error().temporary) co_return network_error("Microsoft 토큰 갱신 일시 실패 — 잠시 후 다시 시도해 주세요");
    co_return of_kind(Kind::NeedMs);
  }
  auto identity = co_await run_xbox_chain(env.profile, std::move(*access));
  if (!identity) co_return network_error("정품 자격 발급 실패: " + identity.error().message());

  auto verified = co_await verify_pair(env.profile.services, identity->mc_uuid);
  if (verified) {
    // The steady-clock time stored with the identity is what take_last_precondition later compares
    // against kLaunchHandOver.
    const bool current = env.account->commit_if(epoch, [&] {
      env.account->set_last_precondition(LastPrecondition{*identity, env.profile.services.clock->steady_now()});
    });
    // Signed out meanwhile: the check answers what the store holds now.
    if (!current) co_return signed_out_kind(*store);
    PreconditionResult ok{Kind::Ok};
    ok.mc_uuid = identity->mc_uuid;
    ok.mc_username = identity->mc_username;
    co_return ok;
  }
  const LauncherError& e = verified.error();
  if (const auto* auth = std::get_if<LauncherError::Auth>(&e.variant())) {
    const auto& pair = auth->pair.v;
    if (std::holds_alternative<PairError::NoLinkedMc>(pair)) co_return of_kind(Kind::NoMcLink);
    // An empty expected uuid becomes nullopt, so precondition_json writes null for expectedUuid
    // rather than "".
    if (const auto* m = std::get_if<PairError::Mismatch>(&pair))
      co_return pair_mismatch(m->actual, m->expected.empty() ? std::nullopt : std::optional(m->expected),
                              m->expected_name);
    // The server named no expected pair, so the whitelist status is fetched to fill it in. If that
    // fetch fails, the mismatch is still reported, with both expectations empty.
    if (std::holds_alternative<PairError::NotFound>(pair)) {
      auto status = co_await fetch_whitelist_status(env.profile.services);
      if (!status) co_return pair_mismatch(identity->mc_uuid, std::nullopt, std::nullopt);
      co_return pair_mismatch(identity->mc_uuid, status->mc_uuid, status->mc_username);
    }
    if (const auto* msg = std::get_if<PairError::Message>(&pair))
      co_return network_error("페어 검증 실패: " + msg->text);
  }
  // Reached by non-Auth errors and by Auth errors whose pair kind is none of the four handled
  // above.
  co_return network_error("페어 검증 실패: " + e.message());
}

}  // namespace

// Unset optional fields are written as JSON null, not left out. ordered_json keeps the keys in
// insertion order, so "kind" always comes first.
std::string precondition_json(const PreconditionResult& r) {
  nlohmann::ordered_json j;
  auto opt = [](const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json();
  };
  switch (r.kind) {
    case Kind::Ok:
      j["kind"] = "ok";
      j["mcUuid"] = r.mc_uuid;
      j["mcUsername"] = r.mc_username;
      break;
    case Kind::NeedDiscord:
      j["kind"] = "need_discord";
      break;
    case Kind::NeedMs:
      j["kind"] = "need_ms";
      break;
    case Kind::PairMismatch:
      j["kind"] = "pair_mismatch";
      j["actualUuid"] = r.mc_uuid;
      j["expectedUuid"] = opt(r.expected_uuid);
      j["expectedUsername"] = opt(r.expected_username);
      break;
    case Kind::NoMcLink:
      j["kind"] = "no_mc_link";
      break;
    case Kind::NetworkError:
      j["kind"] = "network_error";
      j["detail"] = r.detail;
      break;
  }
  // Indent -1 gives compact output. The replace handler substitutes U+FFFD for invalid UTF-8
  // bytes, for example in a server message, instead of throwing.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

async::Task<PreconditionResult> check_launch_precondition(AuthEnv env) {
  const auto& clock = env.profile.services.clock;
  // Replays a failure at most kFailedCheckMemory old. For example, with a failure stored at 10.0
  // s, a check at 10.8 s replays it, while a check at 11.2 s runs the full checks again.
  if (auto failed = env.account->precondition_failure();
      failed && clock->steady_now() - failed->at <= kFailedCheckMemory) {
    if (failed->reason == "need_discord") co_return of_kind(Kind::NeedDiscord);
    if (failed->reason == "need_ms") co_return of_kind(Kind::NeedMs);
    if (failed->reason == "no_link") co_return of_kind(Kind::NoMcLink);
    co_return network_error("이전 시도와 동일 사유로 일시 차단 (다시 시도 클릭으로 재검증)");
  }
  PreconditionResult r = co_await run_checks(env);
  // Only failures are recorded. A later success leaves the old record in place, but once it is
  // older than the memory window it no longer has any effect.
  if (r.kind != Kind::Ok)
    env.account->set_precondition_failure(PreconditionFailure{clock->steady_now(), cache_reason(r.kind)});
  co_return r;
}

// Empties the failure memory, so the next check runs every step even within the 1 s window.
void clear_precondition_failed_cache(AccountState& account) { account.set_precondition_failure(std::nullopt); }

std::optional<McIdentity> take_last_precondition(AccountState& account, std::chrono::steady_clock::time_point now) {
  // The holder is emptied before the age test, so a stale identity is discarded rather than kept.
  // With an identity stored at 100 s, a take at 104 s returns it, and a take at 106 s returns
  // none.
  auto last = account.take_last_precondition();
  if (!last || now - last->at > kLaunchHandOver) return std::nullopt;
  return std::move(last->identity);
}

}  // namespace qv
