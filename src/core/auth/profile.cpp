/*
 * Fetches the signed-in player's Minecraft profile and turns its active skin into an own-skin
 * record. The record lives in a process-wide OwnSkinStore and is mirrored to own.json. A skin
 * address is accepted only when, read as a browser reads http(s) addresses, it points at
 * texture/<hash> on the texture host with no credentials, non-default port, query or fragment.
 * OwnSkinStore keeps two copies: the current record under mu_ and the last written one under
 * file_mu_, which lets write_file skip writes that would change nothing. record_own_skin calls
 * replace and then write_file; load_own_skin validates a file before its record is handed to
 * loaded.
 */
#include "core/auth/profile.hpp"

#include "core/files.hpp"
#include "core/version.hpp"
#include "util/diag.hpp"

namespace qv {
namespace {

bool is_lower_hex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A hash must be 40 to 64 lower-case hex digits; upper-case digits are rejected.
bool valid_hash(std::string_view h) { return h.size() >= 40 && h.size() <= 64 && is_lower_hex(h); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares case-insensitively for ASCII letters only; all other bytes must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A '%' not followed by two hex digits is kept as it stands. For example, "a%2Eb" becomes "a.b",
// while "%G1" and a trailing "%4" are left unchanged.
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Also matches the percent-encoded forms of the dot, in either case, as a browser does.
bool is_single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// The parts of an http(s) address that the skin rule looks at, read the way a web browser reads them.
struct SpecialUrl {
  std::string scheme;
  bool has_credentials = false;
  std::string host;
  bool has_port = false;
  std::vector<std::string> segments;
  bool has_query = false;
  bool has_fragment = false;
};

std::optional<SpecialUrl> parse_special_url(std::string_view input) {
  // Leading and trailing C0 controls and spaces go; tabs and line breaks anywhere go.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  std::string s;
  for (char c : input)
    if (c != '\t' && c != '\n' && c != '\r') s += c;

  SpecialUrl u;
  const auto colon = s.find(':');
  // A missing colon, or a colon as the first character, leaves no scheme.
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  // The first scheme character must be a letter; later ones may also be digits, '+', '-' or '.'.
  // The scheme is lower-cased as it is read.
  for (std::size_t i = 0; i < colon; ++i) {
    char c = s[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::nullopt;
    u.scheme += ascii_lower(c);
  }
  if (u.scheme != "http" && u.scheme != "https") return std::nullopt;
  std::size_t i = colon + 1;
  while (i < s.size() && (s[i] == '/' || s[i] == '\\')) ++i;
  std::size_t end = i;
  while (end < s.size() && s[end] != '/' && s[end] != '\\' && s[end] != '?' && s[end] != '#') ++end;
  std::string authority = s.substr(i, end - i);
  // The last '@' ends the user info. An empty user info, or a lone ":", does not count as
  // credentials: "@host" and ":@host" have none, while "u@host" has them.
  if (auto at = authority.rfind('@'); at != std::string::npos) {
    if (at > 0 && authority.substr(0, at) != ":") u.has_credentials = true;
    authority.erase(0, at + 1);
  }
  std::string host_text = authority;
  // A ':' is taken as the port separator only when the authority contains no ']'.
  if (auto c = authority.rfind(':'); c != std::string::npos && authority.find(']') == std::string::npos) {
    std::string port = authority.substr(c + 1);
    host_text = authority.substr(0, c);
    if (!port.empty()) {
      if (!std::all_of(port.begin(), port.end(), [](char d) { return d >= '0' && d <= '9'; })) return std::nullopt;
      // Leading zeros are stripped before the length check, so "000443" is read as 443, and an
      // all-zero port as 0. An empty port, as in "host:", counts as no port.
      std::size_t k = port.find_first_not_of('0');
      std::string digits = k == std::string::npos ? "0" : port.substr(k);
      if (digits.size() > 5 || std::stoul(digits) > 65535) return std::nullopt;
      const unsigned long n = std::stoul(digits);
      u.has_port = !((u.scheme == "http" && n == 80) || (u.scheme == "https" && n == 443));
    }
  }
  if (host_text.empty()) return std::nullopt;
  // The host is percent-decoded and lower-cased, so an encoded or upper-case host still compares
  // equal to a lower-case texture_host.
  for (char c : percent_decode(host_text)) u.host += ascii_lower(c);

  std::size_t q = s.find_first_of("?#", end);
  std::string path = s.substr(end, (q == std::string::npos ? s.size() : q) - end);
  if (q != std::string::npos) {
    if (s[q] == '?') {
      u.has_query = true;
      // After a '?', a later '#' also marks a fragment.
      if (s.find('#', q) != std::string::npos) u.has_fragment = true;
    } else {
      u.has_fragment = true;
    }
  }
  // Path segments with "." and ".." resolved; "\" counts as "/".
  for (char& c : path)
    if (c == '\\') c = '/';
  // Drops only the first slash. An empty path yields a single empty segment, and "/texture/h"
  // yields "texture" and "h".
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  std::vector<std::string> raw;
  std::size_t start = 0;
  for (;;) {
    auto slash = path.find('/', start);
    raw.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // A "." or ".." in the last position leaves an empty final segment, as a browser does. For
  // example, "/a/../texture/./h" gives ["texture","h"], while "/texture/h/." gives
  // ["texture","h",""], which skin_hash_from_url then rejects.
  for (std::size_t k = 0; k < raw.size(); ++k) {
    const bool last = k + 1 == raw.size();
    if (is_double_dot(raw[k])) {
      if (!u.segments.empty()) u.segments.pop_back();
      if (last) u.segments.emplace_back();
    } else if (is_single_dot(raw[k])) {
      if (last) u.segments.emplace_back();
    } else {
      u.segments.push_back(raw[k]);
    }
  }
  return u;
}

}  // namespace

// Returns a copy taken under mu_, so the caller never shares the held record.
std::optional<OwnSkin> OwnSkinStore::get() {
  std::lock_guard lk(mu_);
  return record_;
}

// The record also becomes written_, so write_file will not rewrite a file that already holds it.
// The two locks are taken one after the other, never nested.
void OwnSkinStore::loaded(OwnSkin record) {
  {
    std::lock_guard lk(file_mu_);
    written_ = record;
  }
  std::lock_guard lk(mu_);
  record_ = std::move(record);
}

bool OwnSkinStore::replace(OwnSkin record) {
  std::lock_guard lk(mu_);
  const bool changed = !record_ || *record_ != record;
  record_ = std::move(record);
  return changed;
}

// file_mu_ is held for the whole write while get takes mu_ inside it. Writers are serialised, and
// a record replaced during a write is left for the next call to write.
Result<void> OwnSkinStore::write_file(const std::filesystem::path& skins_dir) {
  std::lock_guard lk(file_mu_);
  auto current = get();
  if (!current || current == written_) return {};
  auto target = safe_join(skins_dir, "own.json");
  if (!target) return Unexpected(std::move(target.error()));
  // written_ is updated only after a successful write, so a failed write is attempted again on the
  // next call.
  auto done = write_atomic_blocking(*target, own_skin_json(*current));
  if (!done) return done;
  written_ = std::move(current);
  return {};
}

// A function-local static, initialised once even when first reached from several threads.
OwnSkinStore& own_skin_record() {
  static OwnSkinStore store;
  return store;
}

std::optional<std::string> skin_hash_from_url(std::string_view url, std::string_view texture_host) {
  auto u = parse_special_url(url);
  if (!u || u->has_credentials || u->host != texture_host || u->has_port || u->has_query || u->has_fragment)
    return std::nullopt;
  if (u->segments.size() != 2 || u->segments[0] != "texture" || !valid_hash(u->segments[1])) return std::nullopt;
  return u->segments[1];
}

std::string own_skin_json(const OwnSkin& record) { return json::encode(record).dump(); }

std::optional<OwnSkin> load_own_skin(const std::filesystem::path& skins_dir) {
  auto bytes = read_file_bytes(skins_dir / "own.json");
  if (!bytes) return std::nullopt;
  auto record = json::read<OwnSkin>(*bytes);
  if (!record) return std::nullopt;
  // The stored uuid must already be in normalised form; a uuid that normalisation would change
  // rejects the file.
  if (normalize_mc_uuid(record->uuid) != record->uuid) return std::nullopt;
  if (record->skin && !valid_hash(record->skin->hash)) return std::nullopt;
  return std::move(*record);
}

std::optional<OwnSkin> own_skin_of(const McProfile& profile, std::string_view texture_host) {
  auto uuid = normalize_mc_uuid(profile.id);
  if (!uuid) return std::nullopt;
  OwnSkin out{*uuid, std::nullopt};
  // Only the first ACTIVE skin is looked at. If its address is not on the texture host, the record
  // carries no skin rather than trying later entries.
  for (const McSkin& s : profile.skins) {
    if (!iequals(s.state, "ACTIVE")) continue;
    if (auto hash = skin_hash_from_url(s.url, texture_host)) {
      // "SLIM" in any case gives Slim; every other value, or no variant, gives Classic.
      const bool slim = s.variant && iequals(*s.variant, "SLIM");
      out.skin = SkinRef{std::move(*hash), slim ? SkinVariant::Slim : SkinVariant::Classic};
    }
    break;
  }
  return out;
}

void record_own_skin(const ProfileEnv& env, const McProfile& profile) {
  auto host = http::parse_url(env.services.endpoints.textures_base);
  // An unparsable textures_base leaves an empty host. No parsed address has an empty host, so the
  // record then carries no skin.
  auto record = own_skin_of(profile, host ? std::string_view(host->host) : std::string_view());
  if (!record || !env.own_skin) return;
  // An unchanged record skips the file step entirely.
  if (!env.own_skin->replace(std::move(*record))) return;
  // No skins folder has been recorded yet when skins_dir is unset or returns none; the record then
  // stays in memory only.
  auto dir = env.skins_dir ? env.skins_dir() : std::nullopt;
  if (!dir) return;
  if (auto done = env.own_skin->write_file(*dir); !done) diag("내 스킨 기록 실패: " + done.error().message());
}

http::Request credential_request(http::Request r, std::chrono::milliseconds limit) {
  r.timeout = limit;
  r.exact_target = true;
  return r;
}

// Any 3xx status counts as a refusal, because credential requests are never redirected.
bool credential_refused(long status) { return http::is_error_status(status) || (status >= 300 && status <= 399); }

async::Task<Result<McProfile>> fetch_mc_profile(ProfileEnv env, std::string access_token) {
  http::Request r = credential_request(
      http::Request::get(env.services.endpoints.minecraft_services_base + "/minecraft/profile"), env.request_limit);
  r.set_header("Authorization", "Bearer " + access_token);
  http::Outcome out = co_await env.services.http->send(std::move(r));
  if (!out) co_return Unexpected(auth_message("MC 프로필 요청 실패: " + out.error().text));
  if (credential_refused(out->status))
    co_return Unexpected(auth_message("MC 프로필 조회 거부(정품 미보유?): " + http::status_error(*out)));
  auto profile = json::read<McProfile>(out->body);
  if (!profile) co_return Unexpected(auth_message("MC 프로필 파싱 실패: " + profile.error().message()));
  // Runs before the profile is returned. A failed own.json write only produces a diagnostic and
  // does not fail the fetch.
  record_own_skin(env, *profile);
  co_return std::move(*profile);
}

}  // namespace qv
