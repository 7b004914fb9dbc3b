/*
 * Runs the community account link: begin_discord_link issues a random single-use state and builds
 * the link page, and complete_discord_link later checks the deep-link callback against that state,
 * stores the launcher token and fetches the whitelist status. The issued states live in one
 * process-wide LinkStates behind a mutex, so issue must come before redeem, and each state redeems
 * at most once. The token write and the snapshot write both go through the account epoch, so a
 * logout in between refuses them. fetch_launcher_viewer reuses the stored token for an authorized
 * GET of "viewer".
 */
#include "core/auth/discord.hpp"

#include <openssl/crypto.h>
#include <sys/random.h>

#include "core/api_answer.hpp"
#include "core/api_client.hpp"
#include "core/auth/whitelist.hpp"
#include "qv_endpoints_config.hpp"

namespace qv {
namespace {

// Answers 0–15 for a hexadecimal digit of either case and -1 for anything else; the -1 is the
// validity test in form_decode_piece.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode_piece(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  // Sizes are compared first; CRYPTO_memcmp then takes the same time wherever the bytes differ.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string LinkStates::issue(std::chrono::steady_clock::time_point now) {
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom may fill fewer bytes than asked, so the loop keeps going from `got` until all 16 are
  // filled; a short or failed read is simply tried again.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string state;
  // Each byte becomes two hex characters, high nibble first (0x3f gives "3f"), so every state is
  // 32 characters long.
  for (unsigned char b : bytes) {
    state += hex[b >> 4];
    state += hex[b & 15];
  }
  std::lock_guard lk(mu_);
  // Expired entries are pruned on each issue, so the list holds only states issued within the
  // lifetime plus the new one.
  std::erase_if(issued_, [&](const auto& e) { return now - e.second > kLifetime; });
  issued_.emplace_back(state, now);
  return state;
}

bool LinkStates::redeem(std::string_view state, std::chrono::steady_clock::time_point now) {
  std::lock_guard lk(mu_);
  for (auto it = issued_.begin(); it != issued_.end(); ++it) {
    // A matching entry is erased whether it is fresh or stale, so each state is used up by its
    // first redeem; a stale match still answers false.
    if (equal_in_constant_time(it->first, state)) {
      const bool fresh = now - it->second <= kLifetime;
      issued_.erase(it);
      return fresh;
    }
  }
  return false;
}

LinkStates& link_states() {
  static LinkStates states;
  return states;
}

LinkPage begin_discord_link(const Endpoints& endpoints, LinkStates& states, std::chrono::steady_clock::time_point now) {
  std::string state = states.issue(now);
  return LinkPage{endpoints.site_base + "/launcher/link?state=" + state, state};
}

std::string link_page_json(const LinkPage& page) {
  nlohmann::ordered_json j;
  j["url"] = page.url;
  j["state"] = page.state;
  return j.dump();
}

qv::expected<LinkCallback, std::string> parse_link_callback(std::string_view url) {
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return qv::unexpected(std::string("relative URL without a base"));
  LinkCallback c;
  for (std::size_t i = 0; i < colon; ++i) {
    const char ch = url[i];
    const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    // The first scheme character must be a letter, and later ones letters, digits, "+", "-" or
    // "."; "ostrel-launcher:" passes, but "1x:" and "a_b:" fail.
    if (!letter && (i == 0 || !((ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.')))
      return qv::unexpected(std::string("relative URL without a base"));
    c.scheme += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  }
  std::string_view rest = url.substr(colon + 1);
  rest = rest.substr(0, rest.find('#'));
  if (auto q = rest.find('?'); q != std::string_view::npos) c.query = std::string(rest.substr(q + 1));
  return c;
}

std::vector<std::pair<std::string, std::string>> decode_form(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t start = 0;
  // "a=1&&b&" gives ("a","1") and ("b",""): empty pieces are skipped, and a piece without "=" gets
  // an empty value. Key and value are decoded separately.
  while (start <= query.size()) {
    const std::size_t amp = query.find('&', start);
    std::string_view piece = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      out.emplace_back(form_decode_piece(piece.substr(0, eq)),
                       eq == std::string_view::npos ? std::string() : form_decode_piece(piece.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return out;
}

namespace {

// The code point of a well-formed UTF-8 sequence at `i` (advancing `i`); none for a malformed one.
std::optional<char32_t> next_code_point(std::string_view s, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // The sequence length comes from the leading byte; a continuation byte (10xxxxxx) or 11111xxx as
  // a leader gives 0 and fails.
  const std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return std::nullopt;
  // The mask 0x7F >> len keeps the leader's payload bits: 0x1F for two bytes, 0x0F for three and
  // 0x07 for four.
  char32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (cc & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and UTF-16
  // surrogates.
  if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += len;
  return cp;
}

// Control characters (C0, DEL, C1) and every space or line/paragraph separator.
bool control_or_space(char32_t cp) {
  return cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

}  // namespace

bool launcher_token_well_formed(std::string_view token, std::string_view prefix) {
  // Length counts bytes (3 to 4096). The prefix is compared with the first three bytes only, so a
  // prefix of any other length never matches.
  if (token.size() < 3 || token.size() > 4096 || token.substr(0, 3) != prefix) return false;
  for (std::size_t i = 0; i < token.size();) {
    auto cp = next_code_point(token, i);
    if (!cp || control_or_space(*cp)) return false;
  }
  return true;
}

DiscordLinkEnv discord_link_env() {
  return DiscordLinkEnv{auth_env(), &link_states(), endpoints_config::kLauncherTokenPrefix};
}

namespace {

// A link that a logout overtook ends quietly, like a cancelled sign-in.
LauncherError signed_out() { return auth_message("LOGIN_CANCELLED"); }

async::Task<Result<IdentitySnapshot>> link_steps(DiscordLinkEnv env, std::string callback_url, std::string state) {
  // The epoch is read before any work, so a logout while the link runs makes the later commit_if
  // and set_snapshot_if refuse.
  const std::uint64_t epoch = env.auth.account->epoch();
  auto callback = parse_link_callback(callback_url);
  if (!callback) co_return Unexpected(auth_message("딥링크 URL 파싱 실패: " + callback.error()));
  if (callback->scheme != "ostrel-launcher")
    co_return Unexpected(auth_message("예상치 못한 딥링크 scheme: " + callback->scheme));
  std::optional<std::string> token, sent_state, error;
  // When a key repeats, its last value wins.
  for (auto& [k, v] : decode_form(callback->query)) {
    if (k == "token") token = v;
    if (k == "state") sent_state = v;
    if (k == "error") error = v;
  }
  // A broker refusal is reported before the state check, so it shows up even when the callback
  // carries no state.
  if (error) co_return Unexpected(auth_message("웹 연동 거부됨: " + *error));
  const auto& services = env.auth.profile.services;
  // The callback's state must equal the one the caller holds, and this process must have issued it
  // unused within the lifetime; redeem uses it up, so replaying the same callback fails.
  if (!sent_state || !equal_in_constant_time(*sent_state, state) ||
      !env.states->redeem(state, services.clock->steady_now()))
    co_return Unexpected(auth_message("딥링크 state 불일치 — 연동을 다시 시도해 주세요(CSRF 방어)"));
  if (!token) co_return Unexpected(auth_message("딥링크에 토큰이 없습니다"));
  if (!launcher_token_well_formed(*token, env.token_prefix))
    co_return Unexpected(auth_message("토큰 형식이 올바르지 않습니다"));
  Result<void> stored;
  // The token is written only under the commit lock while the epoch is unchanged; a refused commit
  // ends as a quiet cancellation rather than a store error.
  if (!env.auth.account->commit_if(epoch, [&] { stored = services.credentials->set(TokenKind::Launcher, *token); }))
    co_return Unexpected(signed_out());
  if (!stored) co_return Unexpected(std::move(stored.error()));

  StepTimer timer(env.auth.traces, services.clock, new_trace_id(services.clock->system_now()), TraceStep::Whitelist);
  auto status = co_await fetch_whitelist_status(services);
  timer.report(status);
  if (!status) co_return Unexpected(std::move(status.error()));
  // Merged onto an empty snapshot, so no Minecraft fields are set; mismatch_kind becomes NoLink
  // only when the status says there is no link.
  IdentitySnapshot linked = merge_whitelist_status(IdentitySnapshot{}, std::move(*status));
  if (!env.auth.account->set_snapshot_if(epoch, linked)) co_return Unexpected(signed_out());
  co_return linked;
}

}  // namespace

async::Task<Result<IdentitySnapshot>> complete_discord_link(DiscordLinkEnv env, std::shared_ptr<AuthLockState> lock,
                                                            std::string callback_url, std::string state) {
  Acquired acquired =
      co_await acquire_intent(lock, "complete_discord_link", env.auth.profile.services.clock->steady_now());
  // Alternative 1 means the lock is held by another intent. Otherwise the intent is released with
  // its generation once link_steps has returned, whatever its result.
  if (acquired.index() == 1) co_return Unexpected(auth_message(busy_text(std::get<1>(acquired))));
  Result<IdentitySnapshot> r = co_await link_steps(std::move(env), std::move(callback_url), std::move(state));
  co_await release_intent(lock, std::get<0>(acquired).generation);
  co_return r;
}

async::Task<Result<nlohmann::ordered_json>> fetch_launcher_viewer(Services services) {
  // A store failure is an error, while an empty optional means that no token was ever stored.
  auto token = services.credentials->get(TokenKind::Launcher);
  if (!token) co_return Unexpected(std::move(token.error()));
  if (!*token)
    co_return Unexpected(auth_message("런처 토큰 없음 — 먼저 Discord 로그인이 필요합니다(부팅 시 Discord 진입)."));
  auto out = co_await send_authorized(services, http::Request::get(api_url(services, "viewer")), std::move(**token));
  if (!out) co_return Unexpected(auth_message("viewer 요청 실패: " + out.error().text));
  // A transport failure and an HTTP error status are reported separately; only a successful status
  // reaches JSON parsing.
  if (http::is_error_status(out->status))
    co_return Unexpected(auth_message("viewer 거부(토큰 만료?): " + http::status_error(*out)));
  auto body = read_answer_json(*out);
  if (!body) co_return Unexpected(auth_message("viewer 파싱 실패: " + body.error().message()));
  co_return std::move(*body);
}

}  // namespace qv
