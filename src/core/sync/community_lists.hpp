// The community's lists that the interface shows as they come: content profiles, news and the switches of
// optional views. The server's JSON is passed on unchanged.
#pragma once

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"

namespace qv::content {

enum class CommunityList { Profiles, News, Surfaces };

// GET of the list's endpoint with the launcher token (one silent renewal on 401). Failures are Sync errors.
async::Task<Result<nlohmann::ordered_json>> fetch_community_list(Services services, CommunityList list);

}  // namespace qv::content
