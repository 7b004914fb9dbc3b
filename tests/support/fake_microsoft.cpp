/*
 * Plays the Microsoft sign-in chain as route handlers on a FakeServer, where each step accepts
 * only a token that the step before it issued: a device code or refresh token, then a Microsoft
 * access token, an Xbox user token, an XSTS token, and a Minecraft token for the profile. Every
 * handler holds mu_ for its whole run, so the token sets, the device-code state and config_ stay
 * consistent across server threads. Tokens come only from issue(), which also records them for
 * secrets().
 */
#include "support/fake_microsoft.hpp"

#include <nlohmann/json.hpp>
#include <random>

namespace qv::test {
namespace {

using nlohmann::json;

// Returns the value of one hex digit in either case, or -1 so form_decode can reject a malformed
// escape.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one form-encoded name or value. A '+' becomes a space and "%XY" becomes that byte, so
// "a%2Bb+c" gives "a+b c". A '%' without two hex digits after it is copied unchanged.
std::string form_decode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

Reply oauth_error(const std::string& code) { return Reply::json(400, json{{"error", code}}.dump()); }

// Any parse failure yields nullopt, so handlers answer 400 or 401 instead of throwing.
std::optional<json> body_json(const RecordedRequest& r) {
  try {
    return json::parse(r.body);
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// Splits the body at each '&' and each piece at its first '='. Empty pieces are skipped and a
// piece without '=' gets an empty value, so "a=1&&b" gives (a,1) and (b,""). An empty body gives
// no fields.
std::vector<std::pair<std::string, std::string>> form_fields(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t amp = body.find('&', start);
    std::string piece = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (!piece.empty()) {
      std::size_t eq = piece.find('=');
      out.emplace_back(form_decode(piece.substr(0, eq)),
                       eq == std::string::npos ? "" : form_decode(piece.substr(eq + 1)));
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

// Scans every field, so the last occurrence of a repeated key wins: "k=1&k=2" gives "2". nullopt
// means the key is absent.
std::optional<std::string> form_field(const std::string& body, const std::string& key) {
  std::optional<std::string> v;
  for (auto& [k, value] : form_fields(body))
    if (k == key) v = value;
  return v;
}

void FakeMicrosoft::install(FakeServer& srv) {
  // shared_from_this needs the object to be owned by a shared_ptr already. Each route keeps that
  // pointer, so the fake lives as long as the server holds the routes.
  auto self = shared_from_this();
  srv.route("POST", "/consumers/oauth2/v2.0/devicecode",
            [self](const RecordedRequest& r) { return self->device_code(r); });
  srv.route("POST", "/consumers/oauth2/v2.0/token", [self](const RecordedRequest& r) { return self->token(r); });
  srv.route("POST", "/user/authenticate", [self](const RecordedRequest& r) { return self->user_auth(r); });
  srv.route("POST", "/xsts/authorize", [self](const RecordedRequest& r) { return self->xsts(r); });
  srv.route("POST", "/authentication/login_with_xbox", [self](const RecordedRequest& r) { return self->login(r); });
  srv.route("GET", "/minecraft/profile", [self](const RecordedRequest& r) { return self->profile(r); });
}

// The change runs under mu_, so it must not call other members of this object. std::mutex is not
// recursive, so such a call would deadlock.
void FakeMicrosoft::configure(const std::function<void(Config&)>& change) {
  std::lock_guard lk(mu_);
  change(config_);
}

FakeMicrosoft::Config FakeMicrosoft::config() {
  std::lock_guard lk(mu_);
  return config_;
}

void FakeMicrosoft::approve() {
  std::lock_guard lk(mu_);
  approved_ = true;
}

std::vector<std::string> FakeMicrosoft::secrets() {
  std::lock_guard lk(mu_);
  return secrets_;
}

void FakeMicrosoft::accept_refresh_token(const std::string& token) {
  std::lock_guard lk(mu_);
  ms_refresh_.insert(token);
}

// The caller holds mu_, which guards counter_ and secrets_. The counter keeps tokens unique even
// if the random part repeats: the third call for "msat" gives "msat-3-" followed by up to twelve
// random digits.
std::string FakeMicrosoft::issue(const std::string& kind) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string t = kind + "-" + std::to_string(++counter_) + "-" + std::to_string(rng() % 1'000'000'000'000ULL);
  secrets_.push_back(t);
  return t;
}

// A request needs exactly this scope and some client_id field. Each accepted request replaces the
// earlier device code, restarts the pending count and undoes an earlier approve().
Reply FakeMicrosoft::device_code(const RecordedRequest& r) {
  std::lock_guard lk(mu_);
  if (form_field(r.body, "scope") != "XboxLive.signin offline_access" || !form_field(r.body, "client_id"))
    return oauth_error("invalid_request");
  device_code_ = issue("device");
  polls_left_ = config_.pending_polls;
  approved_ = false;
  return Reply::json(200, json{{"device_code", device_code_},
                               {"user_code", config_.user_code},
                               {"verification_uri", config_.verification_uri},
                               {"expires_in", config_.expires_in},
                               {"interval", config_.interval}}
                              .dump());
}

Reply FakeMicrosoft::token(const RecordedRequest& r) {
  std::lock_guard lk(mu_);
  const auto grant = form_field(r.body, "grant_type");
  json answer{{"token_type", "Bearer"}, {"expires_in", 3600}, {"scope", "XboxLive.signin offline_access"}};
  if (grant == "urn:ietf:params:oauth:grant-type:device_code") {
    // A code that was never issued, was replaced, or has already yielded tokens is refused before
    // any configured error applies.
    if (device_code_.empty() || form_field(r.body, "device_code") != device_code_) return oauth_error("invalid_grant");
    if (!config_.poll_error.empty()) return oauth_error(config_.poll_error);
    if (config_.endless_poll) return Reply::endless();
    // With pending_polls 1, the first poll finds polls_left_ at 1, leaves 0 and answers
    // authorization_pending; the second finds 0 and goes through. Once approved, the decrement is
    // skipped. A negative pending_polls waits for approve() alone.
    const bool through = config_.pending_polls < 0 ? approved_ : (approved_ || polls_left_-- <= 0);
    if (!through) return oauth_error("authorization_pending");
    // A later poll with the same code now gets invalid_grant.
    device_code_.clear();
    answer["access_token"] = issue("msat");
    ms_access_.insert(answer["access_token"].get<std::string>());
    if (config_.issue_refresh_token) {
      answer["refresh_token"] = issue("msrt");
      ms_refresh_.insert(answer["refresh_token"].get<std::string>());
    }
    return Reply::json(200, answer.dump());
  }
  if (grant == "refresh_token") {
    // Scope is checked before refresh_error, so a wrong scope answers invalid_scope even when an
    // error is configured.
    if (form_field(r.body, "scope") != "XboxLive.signin offline_access") return oauth_error("invalid_scope");
    if (!config_.refresh_error.empty()) return oauth_error(config_.refresh_error);
    auto rt = form_field(r.body, "refresh_token");
    // Only refresh tokens issued here or added through accept_refresh_token pass.
    if (!rt || !ms_refresh_.count(*rt)) return oauth_error("invalid_grant");
    answer["access_token"] = issue("msat");
    ms_access_.insert(answer["access_token"].get<std::string>());
    // With rotation the old refresh token stops working. Without it, the same token stays valid
    // and the answer has no refresh_token field.
    if (config_.rotate_refresh) {
      ms_refresh_.erase(*rt);
      answer["refresh_token"] = issue("msrt");
      ms_refresh_.insert(answer["refresh_token"].get<std::string>());
    }
    return Reply::json(200, answer.dump());
  }
  return oauth_error("unsupported_grant_type");
}

Reply FakeMicrosoft::user_auth(const RecordedRequest& r) {
  std::lock_guard lk(mu_);
  auto body = body_json(r);
  if (!body || !body->contains("Properties")) return Reply::json(400, "{}");
  const std::string ticket = (*body)["Properties"].value("RpsTicket", "");
  // The ticket must be "d=" followed by a Microsoft access token issued by token().
  if (ticket.rfind("d=", 0) != 0 || !ms_access_.count(ticket.substr(2))) return Reply::json(401, "");
  std::string t = issue("xbl");
  user_tokens_.insert(t);
  return Reply::json(200, json{{"IssueInstant", "2026-01-01T00:00:00Z"},
                               {"Token", t},
                               {"DisplayClaims", {{"xui", {{{"uhs", "uhs-4242"}}}}}}}
                              .dump());
}

Reply FakeMicrosoft::xsts(const RecordedRequest& r) {
  std::lock_guard lk(mu_);
  auto body = body_json(r);
  if (!body || !body->contains("Properties")) return Reply::json(400, "{}");
  // operator[] on the non-const body reads a missing UserTokens as null, which fails is_array and
  // gets 401.
  const json& tokens = (*body)["Properties"]["UserTokens"];
  if (!tokens.is_array() || tokens.size() != 1 || !tokens[0].is_string() || !user_tokens_.count(tokens[0]))
    return Reply::json(401, "");
  if (config_.xsts_xerr)
    return Reply::json(401, json{{"Identity", "0"},
                                 {"XErr", *config_.xsts_xerr},
                                 {"Message", ""},
                                 {"Redirect", "https://start.ui.xboxlive.com/CreateAccount"}}
                                .dump());
  const std::string rp = body->value("RelyingParty", "");
  json claim{{"uhs", "uhs-4242"}};
  if (rp == "http://xboxlive.com" || config_.xid_in_first) claim["xid"] = "2535400000000042";
  std::string t = issue("xsts");
  xsts_tokens_.insert(t);
  return Reply::json(200, json{{"Token", t}, {"DisplayClaims", {{"xui", json::array({claim})}}}}.dump());
}

Reply FakeMicrosoft::login(const RecordedRequest& r) {
  std::lock_guard lk(mu_);
  auto body = body_json(r);
  const std::string id = body ? body->value("identityToken", "") : "";
  const std::string prefix = "XBL3.0 x=uhs-4242;";
  if (id.rfind(prefix, 0) != 0 || !xsts_tokens_.count(id.substr(prefix.size()))) return Reply::json(401, "{}");
  std::string t = issue("mcat");
  mc_tokens_.insert(t);
  return Reply::json(200, json{{"username", "00000000-0000-0000-0000-000000000000"},
                               {"roles", json::array()},
                               {"access_token", t},
                               {"token_type", "Bearer"},
                               {"expires_in", 86400}}
                              .dump());
}

Reply FakeMicrosoft::profile(const RecordedRequest& r) {
  std::lock_guard lk(mu_);
  const std::string auth = r.header("Authorization").value_or("");
  // The header must be "Bearer " (7 characters) followed by a token issued by login().
  if (auth.rfind("Bearer ", 0) != 0 || !mc_tokens_.count(auth.substr(7))) return Reply::json(401, "{}");
  // The id and name go through json dump, so they are quoted and escaped. skins_json is inserted
  // as is and must itself be valid JSON.
  return Reply::json(200, "{\"id\":" + json(config_.profile_id).dump() +
                              ",\"name\":" + json(config_.profile_name).dump() + ",\"skins\":" + config_.skins_json +
                              ",\"capes\":[]}");
}

}  // namespace qv::test
