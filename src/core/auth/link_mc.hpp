// Linking the signed-in Minecraft account to the community account, or changing the linked one. The
// community backend decides whether the change is allowed; the launcher adds no rule of its own.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/auth/lock.hpp"
#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"
#include "util/json/record.hpp"

namespace qv {

// The answer of "auto-link" and "relink-mc". Only `ok`, `reason` and `message` are used.
struct LinkMcResponse {
  bool ok = false;
  std::optional<std::string> reason;
  std::optional<std::string> message;
  std::optional<std::string> previous_mc_uuid;
  std::optional<std::string> new_mc_uuid;
  std::optional<std::string> new_mc_username;
  std::optional<std::string> mc_uuid;
  std::optional<std::string> mc_username;
  static auto json_record() {
    using json::field;
    using R = LinkMcResponse;
    return json::record(field("ok", &R::ok), field("reason", &R::reason), field("message", &R::message),
                        field("previousMcUuid", &R::previous_mc_uuid), field("newMcUuid", &R::new_mc_uuid),
                        field("newMcUsername", &R::new_mc_username), field("mcUuid", &R::mc_uuid),
                        field("mcUsername", &R::mc_username));
  }
};

inline constexpr const char* kAutoLinkPath = "/api/minecraft/launcher/auto-link";
inline constexpr const char* kRelinkPath = "/api/minecraft/launcher/relink-mc";

// POSTs {"mcUuid","mcUsername"} (the uuid exactly as given) to the API base followed by `path`, with the
// launcher token; `path` is also the label of the failure texts.
async::Task<Result<void>> post_link_mc(Services services, std::string path, std::string mc_uuid,
                                       std::string mc_username);

// One link command: takes the sign-in slot under `intent`, posts, and frees the slot again.
async::Task<Result<void>> link_mc(Services services, std::shared_ptr<AuthLockState> lock, std::string intent,
                                  std::string path, std::string mc_uuid, std::string mc_username);

}  // namespace qv
