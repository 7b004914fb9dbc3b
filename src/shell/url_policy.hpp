// Which addresses the web view may show and which it may hand to the system browser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::shell {

// Whether uri belongs to the interface's own origin (scheme and host of config::kAppOrigin, no user
// information, no port).
bool is_app_uri(std::string_view uri);

// The address to open in the system browser when url may be opened: an https address whose host (and
// port, 443 unless the entry names one) is exactly one of `allowed` ("host" or "host:port"), without
// user information. The answer is the parsed address written back out, so what opens is what was
// checked; std::nullopt when the address is refused.
std::optional<std::string> allowed_external_url(std::string_view url, const std::vector<std::string>& allowed);

}  // namespace qv::shell
