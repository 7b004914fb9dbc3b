// The community's view of the player: its whitelist status, with the stored or a given launcher token.
#pragma once

#include <string>

#include "core/auth/identity.hpp"
#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"

namespace qv {

async::Task<Result<WhitelistStatus>> request_whitelist_status(Services services, std::string launcher_token);
// Reads the stored launcher token first; without one "런처 토큰 없음 — 먼저 Discord 로그인/연동이 필요합니다".
async::Task<Result<WhitelistStatus>> fetch_whitelist_status(Services services);

}  // namespace qv
