#include "core/gate.hpp"

#include "core/api_answer.hpp"
#include "core/api_client.hpp"
#include "core/program_version.hpp"
#include "core/version.hpp"

namespace qv {

// Maps the gate policy to the status object sent to the interface. check_gate reads the stored
// launcher token, fetches the gate document, parses it and decides against this launcher's
// version.
nlohmann::ordered_json decide_gate(const LauncherGateInfo& info, std::string_view own) {
  using oj = nlohmann::ordered_json;
  auto maintenance = [&](const char* reason) {
    oj j;
    j["status"] = "maintenance";
    // The message is JSON null when the policy gives none.
    j["message"] = info.maintenance_message ? oj(*info.maintenance_message) : oj(nullptr);
    j["reason"] = reason;
    return j;
  };
  // An absent reason is not Policy, so maintenance without a reason answers "closed" before any
  // version check. A policy maintenance yields to force_update: own "1.0" below minSupported "1.2"
  // gives force_update.
  const bool policy = info.maintenance_reason == MaintenanceReason::Policy;
  if (info.maintenance && !policy) return maintenance("closed");
  if (compare_versions(own, info.min_supported) < 0) {
    oj j;
    j["status"] = "force_update";
    j["minSupported"] = info.min_supported;
    j["latest"] = info.latest;
    return j;
  }
  if (info.maintenance) return maintenance("policy");
  if (compare_versions(own, info.latest) < 0) {
    oj j;
    j["status"] = "recommend_update";
    j["latest"] = info.latest;
    return j;
  }
  oj j;
  j["status"] = "ok";
  return j;
}

async::Task<Result<nlohmann::ordered_json>> check_gate(Services services) {
  auto stored = services.credentials->get(TokenKind::Launcher);
  if (!stored) co_return Unexpected(std::move(stored.error()));
  // The store failing and no token being stored are reported as different errors.
  if (!*stored) co_return Unexpected(other_error("런처 토큰 없음 — 먼저 Discord 로그인/토큰 교환 필요"));
  std::string token = std::move(**stored);

  auto send = send_authorized(services, http::Request::get(api_url(services, "gate")), std::move(token));
  auto out = co_await std::move(send);
  if (!out) co_return Unexpected(other_error("게이트 정책 요청 실패: " + out.error().text));
  // A reply that arrives with an error status is refused separately from a transport failure.
  if (http::is_error_status(out->status)) {
    co_return Unexpected(other_error("게이트 정책 거부(토큰 만료?): " + http::status_error(*out)));
  }
  auto info = read_answer<LauncherGateInfo>(*out);
  if (!info) co_return Unexpected(other_error("게이트 정책 파싱 실패: " + info.error().message()));
  co_return decide_gate(*info, launcher_version());
}

}  // namespace qv
