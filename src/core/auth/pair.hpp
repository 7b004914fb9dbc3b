// Pair verification: is the Minecraft account just signed in the one linked to the community account?
#pragma once

#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"
#include "util/json/record.hpp"

namespace qv {

struct ExpectedPair {
  std::string mc_uuid;
  std::string mc_username;
  static auto json_record() {
    using json::field;
    return json::record(field("mcUuid", &ExpectedPair::mc_uuid), field("mcUsername", &ExpectedPair::mc_username));
  }
};

struct VerifyPairResponse {
  bool ok = false;
  std::optional<std::string> reason;
  std::optional<std::string> message;
  std::optional<ExpectedPair> expected;
  static auto json_record() {
    using json::field;
    using V = VerifyPairResponse;
    return json::record(field("ok", &V::ok), field("reason", &V::reason), field("message", &V::message),
                        field("expected", &V::expected));
  }
};

// POST "verify-pair" with the uuid exactly as given. A refusal is an Auth error holding NoLinkedMc,
// Mismatch, NotFound or a Message, after a diagnostic block on standard error.
async::Task<Result<void>> verify_pair(Services services, std::string mc_uuid);

}  // namespace qv
