// The community account through the community's sign-in broker: the link page with a state of ours,
// the deep-link callback that brings the launcher token back, and the community's view of the player.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/auth/account.hpp"
#include "core/auth/lock.hpp"
#include "core/error.hpp"
#include "util/async.hpp"

namespace qv {

// The link states this process issued: random, single use, valid for ten minutes.
class LinkStates {
 public:
  static constexpr std::chrono::minutes kLifetime{10};
  // A fresh state of 128 random bits in lower-case hexadecimal, remembered from `now`.
  std::string issue(std::chrono::steady_clock::time_point now);
  // True when `state` was issued, has not expired and was not used; it is used up by this call.
  bool redeem(std::string_view state, std::chrono::steady_clock::time_point now);

 private:
  std::mutex mu_;
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> issued_;
};

LinkStates& link_states();

struct LinkPage {
  std::string url;
  std::string state;
};
// {"url": site_base + "/launcher/link?state=" + state, "state": state}.
LinkPage begin_discord_link(const Endpoints& endpoints, LinkStates& states, std::chrono::steady_clock::time_point now);
std::string link_page_json(const LinkPage& page);

// The scheme (lower case) and the query (without "?" and fragment) of an absolute URL, with surrounding
// white space and control characters trimmed; the reason when it is none.
struct LinkCallback {
  std::string scheme;
  std::string query;
};
qv::expected<LinkCallback, std::string> parse_link_callback(std::string_view url);

// The form pairs of a query: "&"-separated, empty pieces skipped, split at the first "=", "+" as space
// and percent escapes decoded.
std::vector<std::pair<std::string, std::string>> decode_form(std::string_view query);

// The launcher token's format: the broker's three-character prefix, at most 4 KiB, no white space or
// control characters.
bool launcher_token_well_formed(std::string_view token, std::string_view prefix);

struct DiscordLinkEnv {
  AuthEnv auth;
  LinkStates* states = nullptr;
  std::string token_prefix;
};
DiscordLinkEnv discord_link_env();

// Checks the callback against a state this process issued, stores the launcher token and answers the
// community identity.
async::Task<Result<IdentitySnapshot>> complete_discord_link(DiscordLinkEnv env, std::shared_ptr<AuthLockState> lock,
                                                            std::string callback_url, std::string state);
// GET "viewer" with the stored launcher token; the server's JSON unchanged.
async::Task<Result<nlohmann::ordered_json>> fetch_launcher_viewer(Services services);

}  // namespace qv
