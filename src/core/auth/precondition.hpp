// Whether a launch can succeed with the stored tokens, from the Microsoft refresh token to the
// community's pair verification, with a 1 s memory of failures and a 5 s hand-over to the launch.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/auth/account.hpp"
#include "core/auth/identity.hpp"
#include "util/async.hpp"

namespace qv {

struct PreconditionResult {
  enum class Kind { Ok, NeedDiscord, NeedMs, PairMismatch, NoMcLink, NetworkError };
  Kind kind = Kind::Ok;
  std::string mc_uuid;  // ok: mcUuid; pair_mismatch: actualUuid
  std::string mc_username;
  std::optional<std::string> expected_uuid;
  std::optional<std::string> expected_username;
  std::string detail;  // network_error
};

// The compact JSON form: "kind" first, then the kind's fields.
std::string precondition_json(const PreconditionResult& r);

inline constexpr std::chrono::seconds kFailedCheckMemory{1};
inline constexpr std::chrono::seconds kLaunchHandOver{5};

async::Task<PreconditionResult> check_launch_precondition(AuthEnv env);
void clear_precondition_failed_cache(AccountState& account);
// For the launch: the identity of a successful check at most 5 s old, taken out (the holder is empty
// afterwards either way).
std::optional<McIdentity> take_last_precondition(AccountState& account, std::chrono::steady_clock::time_point now);

}  // namespace qv
