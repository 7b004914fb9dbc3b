/*
 * Both checks parse with GLib's GUri after refusing empty text and any control or space byte, then
 * test the parsed scheme, host, user information and port. is_app_uri accepts only the interface's
 * own origin with no user information and no port. allowed_external_url accepts only an https
 * address whose host and port match an entry of the allow list, and returns the parsed address
 * written back out rather than the input text.
 */
#include "shell/url_policy.hpp"

#include <glib.h>

#include <cstdlib>
#include <memory>

#include "config/app_config.hpp"

namespace qv::shell {
namespace {

struct UriDeleter {
  void operator()(GUri* u) const { g_uri_unref(u); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

bool has_control_or_space(std::string_view s) {
  for (unsigned char c : s) {
    // Bytes 0x00 to 0x20 are the controls and space, and 0x7F is DEL; bytes above 0x7F, as in
    // UTF-8, pass.
    if (c <= 0x20 || c == 0x7F) return true;
  }
  return false;
}

UriPtr parse(std::string_view text) {
  if (text.empty() || has_control_or_space(text)) return nullptr;
  std::string s(text);
  return UriPtr(g_uri_parse(s.c_str(), G_URI_FLAGS_NONE, nullptr));
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  UriPtr u = parse(uri);
  if (!u) return false;
  const char* scheme = g_uri_get_scheme(u.get());
  const char* host = g_uri_get_host(u.get());
  return scheme && host && config::kAppScheme == scheme && config::kAppHost == host &&
         g_uri_get_userinfo(u.get()) == nullptr && g_uri_get_port(u.get()) == -1;
}

std::optional<std::string> allowed_external_url(std::string_view url, const std::vector<std::string>& allowed) {
  UriPtr u = parse(url);
  if (!u) return std::nullopt;
  const char* scheme = g_uri_get_scheme(u.get());
  const char* host = g_uri_get_host(u.get());
  if (!scheme || std::string_view(scheme) != "https" || !host || !*host) return std::nullopt;
  if (g_uri_get_userinfo(u.get()) != nullptr) return std::nullopt;
  std::string h(host);
  // Only the address's host is lowered, so an allow-list entry is compared exactly as written.
  for (char& c : h) c = g_ascii_tolower(c);
  // A percent sign in the authority would be decoded by the parser; refuse such addresses instead of
  // guessing what the browser makes of them.
  if (url.find('%') != std::string_view::npos) {
    auto after_scheme = url.find("//");
    auto path_start = url.find_first_of("/?#", after_scheme == std::string_view::npos ? 0 : after_scheme + 2);
    std::string_view authority = url.substr(0, path_start);
    if (authority.find('%') != std::string_view::npos) return std::nullopt;
  }
  int port = g_uri_get_port(u.get());
  for (const std::string& entry : allowed) {
    std::string_view e(entry);
    int want_port = 443;
    // An entry is split at its last colon: "a.test:8443" wants port 8443, while "a.test" wants
    // 443. A port that atoi cannot read becomes 0.
    if (auto colon = e.rfind(':'); colon != std::string_view::npos) {
      want_port = std::atoi(std::string(e.substr(colon + 1)).c_str());
      e = e.substr(0, colon);
    }
    // GUri reports -1 when the address names no port, so a bare host matches an entry that wants
    // 443.
    if (h == e && (port == want_port || (port == -1 && want_port == 443))) {
      char* out = g_uri_to_string(u.get());
      std::string s(out);
      g_free(out);
      return s;
    }
  }
  return std::nullopt;
}

}  // namespace qv::shell
