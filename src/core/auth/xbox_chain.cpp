/*
 * Builds the request bodies of the Xbox chain and runs the chain in two ways. run_xbox_chain
 * parses plain JSON and adds a second XSTS request when the xid is missing, then the profile
 * fetch. exchange_ms_token runs the typed records, and on failure diagnose repeats the steps with
 * plain requests to name the failing one. Every request goes through chain_post, and
 * lossy_utf8_prefix bounds the response text quoted in a diagnosis.
 */
#include "core/auth/xbox_chain.hpp"

#include <nlohmann/json.hpp>

namespace qv {
namespace {

using Json = nlohmann::json;

// A request of the chain: a JSON POST with the overall limit of every sign-in request, never redirected.
http::Request chain_post(const ProfileEnv& env, std::string url, std::string body, bool accept_json) {
  // The typed exchange passes accept_json false and sends no Accept header; the plain paths send
  // application/json.
  http::Request r = credential_request(http::Request::post_json(std::move(url), std::move(body)), env.request_limit);
  if (accept_json) r.set_header("Accept", "application/json");
  return r;
}

// Example: 401 gives "401 Unauthorized" when a reason phrase is known, else just "401".
std::string status_display(long status) {
  std::string s = std::to_string(status);
  if (auto p = http::reason_phrase(status); !p.empty()) s += " " + std::string(p);
  return s;
}

// No indentation, and invalid UTF-8 in strings is replaced instead of throwing.
std::string compact(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A malformed pointer or any lookup exception gives nullptr, like a missing path.
const Json* pointer(const Json& j, const char* ptr) {
  try {
    const Json::json_pointer p(ptr);
    return j.contains(p) ? &j.at(p) : nullptr;
  } catch (const Json::exception&) {
    return nullptr;
  }
}

// Each URL is the configured base plus a fixed path.
std::string user_auth_url(const ProfileEnv& env) {
  return env.services.endpoints.xbox_user_auth_base + "/user/authenticate";
}
std::string xsts_url(const ProfileEnv& env) { return env.services.endpoints.xsts_base + "/xsts/authorize"; }
std::string login_url(const ProfileEnv& env) {
  return env.services.endpoints.minecraft_services_base + "/authentication/login_with_xbox";
}

// The failure of the typed exchange, as the kind's text.
struct ExchangeFailure {
  std::string text;
};

// Takes "uhs" from the first entry of the "xui" claim group; a missing group, an empty list or a
// missing key all give the same failure text.
qv::expected<std::string, ExchangeFailure> uhs_of(const XboxLiveAuthenticationResponse& r) {
  auto group = r.display_claims.find("xui");
  if (group == r.display_claims.end() || group->second.empty())
    return qv::unexpected(ExchangeFailure{"missing claims from response"});
  auto uhs = group->second.front().find("uhs");
  if (uhs == group->second.front().end()) return qv::unexpected(ExchangeFailure{"missing claims from response"});
  return uhs->second;
}

// User authentication, XSTS for the Minecraft relying party, then the Xbox login, each read into a
// typed record. The first failure is returned as text: the transport error, the status error or
// the record's parse message.
async::Task<qv::expected<MinecraftAuthenticationResponse, ExchangeFailure>> exchange_typed(
    ProfileEnv env, std::string ms_access_token) {
  using Fail = qv::unexpected<ExchangeFailure>;
  auto user = co_await env.services.http->send(
      chain_post(env, user_auth_url(env), xbox_user_auth_body(ms_access_token), false));
  if (!user) co_return Fail(ExchangeFailure{user.error().text});
  if (credential_refused(user->status)) co_return Fail(ExchangeFailure{http::status_error(*user)});
  auto user_record = json::read<XboxLiveAuthenticationResponse>(user->body);
  if (!user_record) co_return Fail(ExchangeFailure{user_record.error().message()});
  auto uhs = uhs_of(*user_record);
  if (!uhs) co_return Fail(std::move(uhs.error()));

  auto xsts = co_await env.services.http->send(
      chain_post(env, xsts_url(env), xsts_body(user_record->token, kMinecraftRelyingParty), false));
  if (!xsts) co_return Fail(ExchangeFailure{xsts.error().text});
  // A 401 is read as an error record. Two XErr values get fixed texts and any other gets "missing
  // claims from response"; a body that does not fit the record fails with its parse message.
  if (xsts->status == 401) {
    auto refusal = json::read<XboxLiveAuthenticationResponseError>(xsts->body);
    if (!refusal) co_return Fail(ExchangeFailure{refusal.error().message()});
    if (refusal->xerr == 2148916238ULL) co_return Fail(ExchangeFailure{"Minor must be added to microsoft family"});
    if (refusal->xerr == 2148916233ULL) co_return Fail(ExchangeFailure{"Account does not have xbox"});
    co_return Fail(ExchangeFailure{"missing claims from response"});
  }
  if (credential_refused(xsts->status)) co_return Fail(ExchangeFailure{http::status_error(*xsts)});
  auto xsts_record = json::read<XboxLiveAuthenticationResponse>(xsts->body);
  if (!xsts_record) co_return Fail(ExchangeFailure{xsts_record.error().message()});

  // The uhs sent here comes from the user authentication answer, not from XSTS.
  auto login = co_await env.services.http->send(
      chain_post(env, login_url(env), xbox_login_body(*uhs, xsts_record->token), false));
  if (!login) co_return Fail(ExchangeFailure{login.error().text});
  if (credential_refused(login->status)) co_return Fail(ExchangeFailure{http::status_error(*login)});
  // The record rejects an empty access_token through the MinecraftAccessToken codec.
  auto answer = json::read<MinecraftAuthenticationResponse>(login->body);
  if (!answer) co_return Fail(ExchangeFailure{answer.error().message()});
  co_return std::move(*answer);
}

// Repeats the steps with plain requests and names the first that fails. Never yields a token.
async::Task<std::string> diagnose(ProfileEnv env, std::string ms_access_token) {
  // This step reuses xbox_user_authenticate, so its auth message is embedded in the note.
  auto user_token = co_await xbox_user_authenticate(env, ms_access_token);
  if (!user_token) co_return " [진단: Xbox Live 인증 실패: " + user_token.error().message() + "]";

  auto xsts = co_await env.services.http->send(
      chain_post(env, xsts_url(env), xsts_body(*user_token, kMinecraftRelyingParty), true));
  if (!xsts) co_return " [진단: XSTS 요청 실패: " + xsts.error().text + "]";
  const std::string status = status_display(xsts->status);
  auto body = json::parse_json(xsts->body);
  if (!body) co_return " [진단: XSTS 응답 파싱 실패(status " + status + "): " + body.error().message() + "]";
  // Only an integer XErr that fits in int64 is reported; the unsigned check keeps values above
  // INT64_MAX from wrapping in get<int64_t>. An answer with no XErr goes on to the token check.
  if (body->is_object()) {
    auto xerr = body->find("XErr");
    if (xerr != body->end() && xerr->is_number_integer() &&
        (!xerr->is_number_unsigned() || xerr->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))) {
      const std::int64_t code = xerr->get<std::int64_t>();
      co_return " [진단: XSTS 거부(status " + status + ") XErr=" + std::to_string(code) + " — " + xerr_text(code) + "]";
    }
  }
  // Without a string Token, the whole body is quoted in compact form.
  const Json* token = body->is_object() && body->contains("Token") ? &(*body)["Token"] : nullptr;
  if (!token || !token->is_string())
    co_return " [진단: XSTS 토큰 없음(status " + status + "). 본문: " + compact(*body) + "]";
  // A missing uhs becomes an empty string, so the login is still tried.
  const Json* uhs = pointer(*body, "/DisplayClaims/xui/0/uhs");
  const std::string uhs_text = uhs && uhs->is_string() ? uhs->get<std::string>() : std::string();

  auto login = co_await env.services.http->send(
      chain_post(env, login_url(env), xbox_login_body(uhs_text, token->get<std::string>()), true));
  if (!login) co_return " [진단: login_with_xbox 요청 실패: " + login.error().text + "]";
  // A 2xx here means the plain requests work, pointing the failure at the typed exchange itself.
  if (login->status >= 200 && login->status <= 299)
    co_return std::string(" [진단: 직접 login_with_xbox 는 성공 — 타입 검사 교환의 요청 형식/버전 문제 의심]");
  // The refused body is cut to 300 characters with invalid UTF-8 replaced.
  co_return " [진단: login_with_xbox 거부 status=" + status_display(login->status) +
      " 본문: " + lossy_utf8_prefix(login->body, 300) + "]";
}

}  // namespace

// Two codes share one text, and any code not listed gets the unknown-code text.
std::string xerr_text(std::int64_t xerr) {
  switch (xerr) {
    case 2148916227LL:
      return "계정이 차단(밴)됨";
    case 2148916233LL:
      return std::string("이 MS 계정에 Xbox 프로필이 없음 — ") + kXboxWebSite + " 에서 게이머태그 1회 생성 필요";
    case 2148916235LL:
      return "Xbox Live 가 이 계정의 국가/지역을 지원하지 않음";
    case 2148916236LL:
    case 2148916237LL:
      return "성인 인증 필요(계정 제한)";
    case 2148916238LL:
      return "미성년 계정 — 성인의 가족(family)에 추가되어야 함";
    default:
      return "알 수 없는 XSTS 거부 코드";
  }
}

// Gives
// {"Properties":{"AuthMethod":"RPS","RpsTicket":"d=<token>","SiteName":...},"RelyingParty":...,"TokenType":"JWT"}.
std::string xbox_user_auth_body(std::string_view ms_access_token) {
  Json j;
  j["Properties"]["AuthMethod"] = "RPS";
  j["Properties"]["RpsTicket"] = "d=" + std::string(ms_access_token);
  j["Properties"]["SiteName"] = kXboxSiteName;
  j["RelyingParty"] = kXboxAuthRelyingParty;
  j["TokenType"] = "JWT";
  return compact(j);
}

std::string xsts_body(std::string_view user_token, std::string_view relying_party) {
  Json j;
  j["Properties"]["SandboxId"] = "RETAIL";
  // The user token is the array's only element.
  j["Properties"]["UserTokens"] = Json::array({std::string(user_token)});
  j["RelyingParty"] = std::string(relying_party);
  j["TokenType"] = "JWT";
  return compact(j);
}

std::string xbox_login_body(std::string_view uhs, std::string_view xsts_token) {
  // The identity token reads "XBL3.0 x=<uhs>;<xsts token>".
  return compact(Json{{"identityToken", "XBL3.0 x=" + std::string(uhs) + ";" + std::string(xsts_token)}});
}

// Only the Token string is returned; display claims are not read here.
async::Task<Result<std::string>> xbox_user_authenticate(ProfileEnv env, std::string ms_access_token) {
  auto out =
      co_await env.services.http->send(chain_post(env, user_auth_url(env), xbox_user_auth_body(ms_access_token), true));
  if (!out) co_return Unexpected(auth_message("Xbox Live 요청 실패: " + out.error().text));
  if (credential_refused(out->status))
    co_return Unexpected(auth_message("Xbox Live 인증 거부: " + http::status_error(*out)));
  auto body = json::parse_json(out->body);
  if (!body) co_return Unexpected(auth_message("Xbox Live 응답 파싱 실패: " + body.error().message()));
  if (!body->is_object() || !body->contains("Token") || !(*body)["Token"].is_string())
    co_return Unexpected(auth_message("Xbox Live 토큰 누락"));
  co_return (*body)["Token"].get<std::string>();
}

// Token and uhs are required, while xid is optional; a missing uhs quotes DisplayClaims, or "null"
// when there are none.
async::Task<Result<XstsToken>> xsts_authorize(ProfileEnv env, std::string user_token, std::string relying_party) {
  auto out =
      co_await env.services.http->send(chain_post(env, xsts_url(env), xsts_body(user_token, relying_party), true));
  if (!out) co_return Unexpected(auth_message("XSTS 요청 실패: " + out.error().text));
  if (credential_refused(out->status))
    co_return Unexpected(auth_message("XSTS 거부(계정 제한/지역?): " + http::status_error(*out)));
  auto body = json::parse_json(out->body);
  if (!body) co_return Unexpected(auth_message("XSTS 응답 파싱 실패: " + body.error().message()));
  if (!body->is_object() || !body->contains("Token") || !(*body)["Token"].is_string())
    co_return Unexpected(auth_message("XSTS 토큰 누락"));
  const Json* uhs = pointer(*body, "/DisplayClaims/xui/0/uhs");
  if (!uhs || !uhs->is_string()) {
    const std::string claims = body->contains("DisplayClaims") ? compact((*body)["DisplayClaims"]) : "null";
    co_return Unexpected(auth_message("XSTS uhs 누락 — DisplayClaims: " + claims));
  }
  XstsToken t{(*body)["Token"].get<std::string>(), uhs->get<std::string>(), std::nullopt};
  if (const Json* xid = pointer(*body, "/DisplayClaims/xui/0/xid"); xid && xid->is_string())
    t.xid = xid->get<std::string>();
  co_return t;
}

// The first XSTS is for the Minecraft relying party, and its token and uhs are always the ones
// used for the login. A second XSTS, for the Xbox Live relying party, runs only to get the xid
// when the first answer lacks it. The result joins the profile's id and name with the Minecraft
// token and the xuid.
async::Task<Result<McIdentity>> run_xbox_chain(ProfileEnv env, std::string ms_access_token) {
  auto user_token = co_await xbox_user_authenticate(env, ms_access_token);
  if (!user_token) co_return Unexpected(std::move(user_token.error()));
  auto a = co_await xsts_authorize(env, *user_token, kMinecraftRelyingParty);
  if (!a) co_return Unexpected(std::move(a.error()));
  std::optional<std::string> xuid = a->xid;
  if (!xuid) {
    auto b = co_await xsts_authorize(env, *user_token, kXboxLiveRelyingParty);
    if (!b) co_return Unexpected(std::move(b.error()));
    if (!b->xid)
      co_return Unexpected(auth_message(
          std::string("xuid XSTS 응답에 xid 누락 — Xbox 계정에 게이머태그/프로필이 설정돼 있어야 합니다(") +
          kXboxWebSite + " 1회 방문)."));
    xuid = b->xid;
  }
  auto out = co_await env.services.http->send(chain_post(env, login_url(env), xbox_login_body(a->uhs, a->token), true));
  if (!out) co_return Unexpected(auth_message("login_with_xbox 요청 실패: " + out.error().text));
  if (credential_refused(out->status))
    co_return Unexpected(auth_message("login_with_xbox 거부(Azure 앱 승인?): " + http::status_error(*out)));
  auto body = json::parse_json(out->body);
  if (!body) co_return Unexpected(auth_message("login_with_xbox 응답 파싱 실패: " + body.error().message()));
  if (!body->is_object() || !body->contains("access_token") || !(*body)["access_token"].is_string())
    co_return Unexpected(auth_message("MC access_token 누락"));
  std::string access = (*body)["access_token"].get<std::string>();
  auto profile = co_await fetch_mc_profile(env, access);
  if (!profile) co_return Unexpected(std::move(profile.error()));
  co_return McIdentity{profile->id, profile->name, std::move(access), std::move(*xuid)};
}

// On failure the typed error text is followed by diagnose's note, which costs up to three more
// requests.
async::Task<Result<MinecraftAuthenticationResponse>> exchange_ms_token(ProfileEnv env, std::string ms_access_token) {
  auto typed = co_await exchange_typed(env, ms_access_token);
  if (typed) co_return std::move(*typed);
  std::string note = co_await diagnose(env, ms_access_token);
  co_return Unexpected(auth_message("MC 토큰 교환 실패: " + typed.error().text + note));
}

// Walks the bytes: well-formed sequences are copied, and each bad one becomes U+FFFD, counting as
// one character. Example: "a\xC3" gives "a" then U+FFFD.
std::string lossy_utf8_prefix(std::string_view s, std::size_t max_chars) {
  std::string out;
  std::size_t chars = 0;
  std::size_t i = 0;
  // True only for an in-range byte of the form 10xxxxxx, so reads past the end count as not
  // continuing.
  auto cont = [&](std::size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
  while (i < s.size() && chars < max_chars) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    if (c < 0x80) {
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = cont(i + 1) ? 2 : 0;
    } else if (c >= 0xE0 && c <= 0xEF) {
      const unsigned char c1 = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
      // The E0 check rejects overlong forms and the ED check rejects surrogates. A valid first
      // continuation without a second is consumed as one replacement: "\xE2\x82" gives one U+FFFD
      // and advances 2.
      const bool ok1 = cont(i + 1) && !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 > 0x9F);
      len = ok1 && cont(i + 2) ? 3 : 0;
      if (!len && ok1) {
        out += "\xEF\xBF\xBD";  // an incomplete sequence counts as one replaced character
        i += 2;
        ++chars;
        continue;
      }
    } else if (c >= 0xF0 && c <= 0xF4) {
      const unsigned char c1 = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
      // The F0 check rejects overlong forms and the F4 check rejects values past U+10FFFF. A
      // truncated sequence consumes 2 or 3 bytes as one replacement.
      const bool ok1 = cont(i + 1) && !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 > 0x8F);
      if (ok1 && cont(i + 2) && cont(i + 3)) {
        len = 4;
      } else if (ok1) {
        out += "\xEF\xBF\xBD";
        i += cont(i + 2) ? 3 : 2;
        ++chars;
        continue;
      }
    }
    // Stray continuation bytes, leads 0xC0, 0xC1 and 0xF5 to 0xFF, and a lead whose first
    // continuation is invalid give one U+FFFD per byte.
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      i += 1;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
    ++chars;
  }
  return out;
}

}  // namespace qv
